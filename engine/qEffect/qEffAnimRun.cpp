// The animation state machine: starting an animation on a node (a chained instance when it
// already runs elsewhere), the per-frame callback with its range, zone and draw gates, stopping,
// re-arming after a delay, resetting to the recorded arrangement, enabling and disabling, the
// bulk operations, and the damage callbacks that start an animation when its health runs out.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qClass.h"
#include "qEffLocal.h"
#include "qError.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"

namespace {

// RUNNING_INVALID is a run that was disabled midway: it still plays, and qEffAnimFinish then
// leaves it INVALID.
bool isRunning(const QEffAnimation* a) {
  return a->state == ANIM_STATE_RUNNING || a->state == ANIM_STATE_RUNNING_INVALID;
}
// An instance that a start may take over.
bool isFree(const QEffAnimation* a) {
  return a->state != ANIM_STATE_RUNNING && a->state != ANIM_STATE_RUNNING_INVALID && a->state != ANIM_STATE_CORRUPT &&
         a->state != ANIM_STATE_INVALID;
}
// A rearm value of -99 marks an animation that starts once. The margin of 0.1 absorbs float
// rounding, so -99.05 counts while -1, which merely means no re-arming, does not.
bool isOneShot(const QEffAnimation* a) { return std::fabs(a->rearm + 99.0f) <= 0.1f; }

// Action callbacks receive just the node, so the control node's owner field carries the animation.
// setCallback fills it in.
QEffAnimation* fromNode(gw_node* node) { return node ? static_cast<QEffAnimation*>(node->owner) : nullptr; }

void setCallback(QEffAnimation* a, gwActionCallback fn) {
  if (!a->control && !qEffAnimMakeControlNode(a)) return;
  a->control->owner = a;
  gwNodeAppendActionCallback(a->control, fn);
}

// Removes the node only where the world really is one of its parents. It returns straight after
// the removal because the parent array it was walking has changed.
void unlinkFromWorld(gw_node* world, gw_node* node) {
  if (!node) return;
  if (world) {
    for (int i = 0; i < node->parent_count; ++i)
      if (node->parents[i] == world) {
        gwWorldRemoveChild(world, node);
        return;
      }
  }
}

// Applies fn to every definition and every instance of its chain.
template <typename Fn>
void forEachInstance(Fn fn) {
  // Definitions start at index 1. The next link is read after fn returns, so fn must not free the
  // instance, and a copy that fn appends to the chain is visited in the same pass.
  for (int i = 1; i < qEffAnim.count; ++i)
    for (QEffAnimation* a = &qEffAnim.defs[i]; a; a = a->next) fn(a);
}

void placeRoot(QEffAnimation* a, const qVec3& position, const qVec3* rotation) {
  // Only a root that the run itself hung in the world is moved. One that belongs to the scene
  // stays where the scene has it.
  if (!(a->flags & QEFF_ANIM_FREE_ROOT) || !a->root) return;
  if (a->root->class_type == GW_CLASS_CAMERA) {
    gwCameraSetTranslate(a->root, position.x, position.y, position.z);
    // A facade keeps its rotation and takes the position alone.
    if (rotation && !(a->flags & QEFF_ANIM_FACADE)) gwCameraSetRotate(a->root, rotation->x, rotation->y, rotation->z);
  } else if (a->root->class_type == GW_CLASS_OBJECT3D) {
    gwObject3DSetTranslate(a->root, position.x, position.y, position.z);
    if (rotation && !(a->flags & QEFF_ANIM_FACADE)) gwObject3DSetRotate(a->root, rotation->x, rotation->y, rotation->z);
  }
}

void setVelocity(QEffAnimation* a, const qVec3& v) {
  // Each component is judged alone: (0.009, 0.009, 0) counts as rest and (0.02, 0, 0) as motion.
  // The vector is stored either way; the flag is what tells the two apart.
  const bool moving = std::fabs(v.x) > 0.01f || std::fabs(v.y) > 0.01f || std::fabs(v.z) > 0.01f;
  if (moving)
    a->flags |= QEFF_ANIM_VELOCITY;
  else
    a->flags &= ~QEFF_ANIM_VELOCITY;
  a->velocity = v;
}

// Counts the pause between the end of a run and its re-arming. The animation is still in a running
// state meanwhile, so qEffAnimActivate treats it as busy.
int delayCallback(gw_node* node) {
  QEffAnimation* a = fromNode(node);
  if (!a) return 0;
  a->elapsed += qTimerFrameTime;
  if (a->elapsed > a->rearm) qEffAnimResetRecorded(a, nullptr);
  return 0;
}

// Carries on a reset sequence that _qEffAnimReset could not complete at once, one frame's time per
// call. When the sequence neither waits nor is in progress, qEffAnimFinish makes the animation
// ready again.
int resetCallback(gw_node* node) {
  QEffAnimation* a = fromNode(node);
  if (!a) return 0;
  if (a->state == ANIM_STATE_CORRUPT) {
    gwNodeSetActionCallback(node, nullptr);
    return 0;
  }
  a->elapsed += qTimerFrameTime;
  qEffAnim.remaining = qTimerFrameTime;
  if (qEffAnimRunSequence(a, &a->reset) != 0) {
    qEffAnimMarkCorrupt(a, &a->reset);
    gwNodeSetActionCallback(node, nullptr);
    return 0;
  }
  if (a->reset.status != QEFF_SEQ_WAITING && a->reset.status != QEFF_SEQ_IN_PROGRESS) qEffAnimFinish(a);
  return 0;
}

}  // namespace

// Picks the instance that will run, binds and prepares it, and marks it RUNNING as the last step,
// so a start that fails midway is not marked as running. The result may be a copy further down the
// chain and not the animation passed in.
QEffAnimation* qEffAnimActivate(QEffAnimation* a, gw_node* node) {
  if (!a || a->state == ANIM_STATE_INVALID || a->state == ANIM_STATE_CORRUPT || a->state == ANIM_STATE_RUNNING_INVALID)
    return nullptr;
  // A one-shot is spent once it runs or has run. It can start again after an enable or reset has
  // brought it back to READY.
  if ((a->state == ANIM_STATE_RUNNING || a->state == ANIM_STATE_EXECUTED) && isOneShot(a)) return nullptr;
  QEffAnimation* inst = a;
  bool copied = false;
  if (a->state == ANIM_STATE_RUNNING) {
    QEffAnimation* last = a;
    QEffAnimation* chosen = nullptr;
    // A free root belongs to no place in the scene, so the first free instance will do and the
    // search can stop there.
    if (a->flags & QEFF_ANIM_FREE_ROOT) {
      for (QEffAnimation* cur = a; cur; cur = cur->next) {
        last = cur;
        if (isFree(cur)) {
          chosen = cur;
          break;
        }
      }
    } else {
      // A root in the scene is tied to its node, so a second run needs another node to play on.
      if (!node) return nullptr;
      for (QEffAnimation* cur = a; cur; cur = cur->next) {
        // One node carries at most one run of the same animation. The loop goes on after finding a
        // free instance because a later one may already run on this node; the last free one found
        // is used.
        if (cur->state == ANIM_STATE_RUNNING && cur->root == node) return nullptr;
        if (isFree(cur)) chosen = cur;
        last = cur;
      }
    }
    if (!chosen) {
      chosen = qEffAnimCopyForNode(a, node);
      if (!chosen) return nullptr;
      // The copy goes on the end of the chain, where later starts and forEachInstance find it.
      last->next = chosen;
      copied = true;
    }
    inst = chosen;
  }
  // Binding comes before the preparation, which reads the root and saves the states of the bound
  // nodes. Without a node the instance keeps the nodes it has.
  if (node && !qEffAnimBindNodes(inst, node)) return nullptr;
  if (!qEffAnimCheckPrerequisites(inst)) return nullptr;
  // Saved node states are put back only for a fresh copy of an animation with a free root;
  // otherwise the reset sequence runs alone. An instance that is READY returns from the reset at
  // once.
  if (inst->flags & QEFF_ANIM_RESET_FIRST)
    _qEffAnimReset(inst, nullptr, copied && (a->flags & QEFF_ANIM_FREE_ROOT) ? 1 : 0);
  if (qEffAnimPrepare(inst) != 0) return nullptr;
  setCallback(inst, qEffAnimFrameCallback);
  inst->state = ANIM_STATE_RUNNING;
  return inst;
}

namespace {

// For starts that give no position. placeRoot ignores the call when the root belongs to the scene.
void resetRoot(QEffAnimation* a) {
  const qVec3 zero{};
  placeRoot(a, zero, &zero);
}

}  // namespace

// ---- prerequisites, prepare and finish ------------------------------------------------------------

int qEffAnimCheckPrerequisites(QEffAnimation* a) {
  if (!a || a->prereqCount == 0 || !a->prereqs) return 1;
  int counter = 0;
  for (int i = 0; i < a->prereqCount; ++i) {
    QEffPrerequisite& p = a->prereqs[i];
    bool holds;
    if (p.kind == QEFF_PREREQ_ANIM) {
      // The name is looked up at the first check and the result is kept. A name that is still
      // unknown refuses the start, even for a counted condition, and is tried again next time.
      if (!p.animation) p.animation = qEffAnimFind(p.name);
      if (!p.animation) return 0;
      // Any state but READY satisfies this, so an animation that is running or has been executed
      // counts.
      holds = p.animation->state != ANIM_STATE_READY;
    } else if (p.kind == QEFF_PREREQ_NODE_ACTIVE) {
      // A condition without its node neither blocks the start nor adds to the counter.
      if (!p.node) continue;
      holds = ((p.node->flags & GW_NODE_ACTIVE) != 0) == (p.wanted != 0);
    } else {
      continue;
    }
    if (holds && p.counted) ++counter;
    if (!holds && !p.counted) return 0;
  }
  return counter >= a->prereqRequired ? 1 : 0;
}

int qEffAnimPrepare(QEffAnimation* a) {
  if (!a || !a->root) return -1;
  gw_node* top = gwNodeGetRoot(a->root);
  if (!top) return -1;
  // A root already under a world or a camera is part of the scene. Otherwise the run adds it to
  // the world, and the flag tells qEffAnimFinish to take it out again.
  if (top->class_type == GW_CLASS_WORLD || top->class_type == GW_CLASS_CAMERA) {
    a->flags &= ~QEFF_ANIM_FREE_ROOT;
  } else {
    if (gwWorldAddChild(qEffAnim.world, a->root) != 0) return -1;
    a->flags |= QEFF_ANIM_FREE_ROOT;
  }
  a->elapsed = 0.0f;
  // Saving here, before a sequence has run, captures the arrangement that a later reset can
  // restore.
  if (!(a->flags & QEFF_ANIM_NO_STATE_RECORD)) qEffAnimSaveNodeStates(a);
  for (int i = 0; i < a->sequenceCount; ++i) {
    a->sequences[i].loopCount = 0;
    a->sequences[i].loopTime = 0.0f;
    qEffAnimRewindSequence(&a->sequences[i]);
  }
  return 0;
}

// Undoes what a run has switched on or put in the world, then makes the animation ready for
// another start. A corrupt animation is refused, which keeps its state from being overwritten with
// READY.
int qEffAnimFinish(QEffAnimation* a) {
  if (!a || a->state == ANIM_STATE_CORRUPT) return -1;
  if (a->flags & QEFF_ANIM_FREE_ROOT) {
    // A root taken out of the world by someone else has nothing left to remove; one that
    // cannot be removed keeps the run going.
    bool inWorld = false;
    for (int i = 0; a->root && qEffAnim.world && i < a->root->parent_count; ++i)
      inWorld = inWorld || a->root->parents[i] == qEffAnim.world;
    if (inWorld && gwWorldRemoveChild(qEffAnim.world, a->root) != 0) return -1;
    a->flags &= ~QEFF_ANIM_FREE_ROOT;
  }
  for (int i = 1; i < a->lightCount; ++i) {
    QEffNamedNode& e = a->lights[i];
    if (!e.node) continue;
    gwNodeSetActive(e.node, 0);
    // Clearing inWorld keeps a second finish from removing the same light again. The sound nodes
    // below follow the same pattern.
    if (e.inWorld && qEffAnim.world) {
      gwWorldRemoveLight(qEffAnim.world, e.node);
      unlinkFromWorld(qEffAnim.world, e.node);
      e.inWorld = 0;
    }
  }
  for (int i = 1; i < a->pufferCount; ++i) gModPufferSetOn(a->puffers[i].puffer, 0);
  for (int i = 1; i < a->soundNodeCount; ++i) {
    QEffNamedNode& e = a->soundNodes[i];
    if (!e.node) continue;
    gwNodeSetActive(e.node, 0);
    if (e.inWorld && qEffAnim.world) {
      gwWorldRemoveSound(qEffAnim.world, e.node);
      unlinkFromWorld(qEffAnim.world, e.node);
      e.inWorld = 0;
    }
  }
  for (int i = 0; i < a->linkedCount; ++i) {
    QEffLinkedAnim& l = a->linked[i];
    QEffAnimation* child = l.instance;
    // The link is cleared before the child is stopped, so the child's own clean-up cannot come
    // back through it. A child without stopWithParent plays on, but this animation no longer
    // refers to it.
    l.instance = nullptr;
    if (child && l.stopWithParent && child != a) qEffAnimStop(child);
  }
  if (a->control) gwNodeSetActionCallback(a->control, nullptr);
  // A run that was disabled midway ends INVALID, and an animation that is already INVALID stays
  // so. The others become READY.
  if (a->state == ANIM_STATE_RUNNING_INVALID)
    a->state = ANIM_STATE_INVALID;
  else if (a->state != ANIM_STATE_INVALID)
    a->state = ANIM_STATE_READY;
  // Full health again lets damage bring the animation down another time.
  a->health = a->maxHealth;
  return 0;
}

// ---- starts -------------------------------------------------------------------------------------

QEffAnimation* qEffAnimDoStart(QEffAnimation* animation, gw_node* node, const qVec3* position, const qVec3* rotation,
                               const qVec3* velocity) {
  QEffAnimation* a = qEffAnimActivate(animation, node);
  if (!a) return nullptr;
  const qVec3 p = position ? *position : qVec3{}, r = rotation ? *rotation : qVec3{};
  const qVec3 v = velocity ? *velocity : qVec3{};
  // The root can be placed only after activation, because qEffAnimPrepare decides whether the root
  // is free and placeRoot tests that flag.
  placeRoot(a, p, &r);
  setVelocity(a, v);
  // The instance may have served an earlier start, so the nodes and positions of that start are
  // cleared.
  a->startNode = a->secondNode = nullptr;
  a->startPosition = a->secondPosition = qVec3{};
  // The record is made only once the start has succeeded, and it takes the animation passed in,
  // not the instance chosen. A peer that replays it picks an instance from its own chain.
  qEffRecordStart(animation, node, &p, &r, &v);
  return a;
}

QEffAnimation* qEffAnimDoStartMoving(QEffAnimation* animation, gw_node* node, const qVec3* velocity) {
  QEffAnimation* a = qEffAnimActivate(animation, node);
  if (!a) return nullptr;
  const qVec3 v = velocity ? *velocity : qVec3{};
  resetRoot(a);
  setVelocity(a, v);
  a->startNode = a->secondNode = nullptr;
  a->startPosition = a->secondPosition = qVec3{};
  qEffRecordStartMoving(animation, node, &v);
  return a;
}

QEffAnimation* qEffAnimDoStartAtNode(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                                     const qVec3* direction) {
  QEffAnimation* a = qEffAnimActivate(animation, node);
  if (!a) return nullptr;
  resetRoot(a);
  a->startNode = startNode;
  a->startPosition = position ? *position : qVec3{};
  a->secondNode = nullptr;
  a->secondPosition = qVec3{};
  // A direction that is no motion (no component above 0.01) starts the animation at rest:
  // kept, it would drift the root slowly along it.
  setVelocity(a, direction ? *direction : qVec3{});
  // setVelocity stores the vector even when it is too small to count as motion, so it is cleared
  // here.
  if (!(a->flags & QEFF_ANIM_VELOCITY)) a->velocity = qVec3{};
  qEffRecordStartAtNode(animation, node, startNode, position, direction);
  return a;
}

QEffAnimation* qEffAnimDoStartLinked(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                                     gw_node* secondNode, const qVec3* secondPosition) {
  QEffAnimation* a = qEffAnimActivate(animation, node);
  if (!a) return nullptr;
  resetRoot(a);
  a->startNode = startNode;
  a->startPosition = position ? *position : qVec3{};
  a->secondNode = secondNode;
  a->secondPosition = secondPosition ? *secondPosition : qVec3{};
  qEffRecordStartLinked(animation, node, startNode, position, secondNode, secondPosition);
  return a;
}

QEffAnimation* qEffAnimStart(QEffAnimation* animation, gw_node* node, float px, float py, float pz, float rx, float ry,
                             float rz, float vx, float vy, float vz) {
  const qVec3 p{px, py, pz}, r{rx, ry, rz}, v{vx, vy, vz};
  return qEffAnimDoStart(animation, node, &p, &r, &v);
}

QEffAnimation* qEffAnimStartMoving(QEffAnimation* animation, gw_node* node, float vx, float vy, float vz) {
  const qVec3 v{vx, vy, vz};
  return qEffAnimDoStartMoving(animation, node, &v);
}

QEffAnimation* qEffAnimStartAtNode(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                                   const qVec3* direction) {
  return qEffAnimDoStartAtNode(animation, node, startNode, position, direction);
}

QEffAnimation* qEffAnimStartLinked(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                                   gw_node* secondNode, const qVec3* secondPosition) {
  return qEffAnimDoStartLinked(animation, node, startNode, position, secondNode, secondPosition);
}

// ---- the frame callback -------------------------------------------------------------------------

void qEffAnimMarkCorrupt(QEffAnimation* a, const QEffSequence* sequence) {
  // Sets the state and reports, no more. Callers drop the control node's callback themselves, and
  // the sequence may be null.
  if (!a) return;
  a->state = ANIM_STATE_CORRUPT;
  Q_REPORT(QERR_FAILURE, "Corrupt animation:\n  Animation: %s; Sequence: %s\n", a->name,
           sequence ? sequence->name : "");
}

// Runs once per frame on the control node. The gates come first, then each sequence that still has
// work, and the run is stopped when none has work left.
int qEffAnimFrameCallback(gw_node* node) {
  QEffAnimation* a = fromNode(node);
  if (!a) return 0;
  if (a->state == ANIM_STATE_CORRUPT) {
    // A broken animation runs no more.
    gwNodeSetActionCallback(node, nullptr);
    return 0;
  }
  if (a->flags & (QEFF_ANIM_RANGE_GATED | QEFF_ANIM_DRAW_GATED | QEFF_ANIM_ZONE_GATED)) {
    // After a failed gate the animation sits out this many frames before the gates are tested
    // again.
    if (a->gating > 0) {
      --a->gating;
      return 0;
    }
    bool pass = true;
    if (a->flags & QEFF_ANIM_RANGE_GATED) {
      // Until a reference position is set the run waits. The same goes for the zone set below.
      if (!qEffAnim.referenceSet) return 0;
      qVec3 p{};
      if (a->target) gwNodeGetWorldPosition(a->target, &p);
      const float dx = p.x - qEffAnim.reference.x, dy = p.y - qEffAnim.reference.y, dz = p.z - qEffAnim.reference.z;
      const float d = dx * dx + dy * dy + dz * dz;
      // The squared distance is compared as it stands, so rangeMin and rangeMax are squares: a
      // limit of 30 units must be stored as 900. The lower limit is inside the range and the upper
      // one outside. The negated test also fails a distance that is not a number.
      if (d < a->rangeMin || !(d < a->rangeMax)) pass = false;
    }
    if (pass && (a->flags & QEFF_ANIM_ZONE_GATED)) {
      if (!qEffAnim.zoneSetSet) return 0;
      gModSetZoneFilter(&qEffAnim.zoneSet);
      if (!a->target || !gModZoneVisible(a->target->zone_id)) pass = false;
    }
    if (pass && (a->flags & QEFF_ANIM_DRAW_GATED)) {
      if (!a->target || !(a->target->flags & GW_NODE_DRAWN))
        pass = false;
      else
        a->target->flags &= ~GW_NODE_DRAWN;
    }
    if (!pass) {
      // Animations that fail take waits of 1 to 10 frames in turn, so those that fail together are
      // not all tested again in the same frame.
      a->gating = qEffAnim.stagger;
      if (++qEffAnim.stagger >= 11) qEffAnim.stagger = 1;
      return 0;
    }
  }
  // Time spent behind a closed gate is not counted, because the returns above come before this
  // line.
  a->elapsed += qTimerFrameTime;
  bool keep = false;
  for (int i = 0; i < a->sequenceCount && a->state != ANIM_STATE_CORRUPT; ++i) {
    QEffSequence* s = &a->sequences[i];
    if (s->status != QEFF_SEQ_WAITING && s->status != QEFF_SEQ_IN_PROGRESS) continue;
    // Each sequence gets the whole frame time, as the sequences run side by side and not one after
    // another.
    qEffAnim.remaining = qTimerFrameTime;
    if (qEffAnimRunSequence(a, s) != 0) {
      qEffAnimMarkCorrupt(a, s);
      break;
    }
    // The status is read again after the run: one sequence left waiting or in progress is enough
    // to keep the animation going.
    if (s->status == QEFF_SEQ_WAITING || s->status == QEFF_SEQ_IN_PROGRESS) keep = true;
  }
  if (a->state == ANIM_STATE_CORRUPT) {
    gwNodeSetActionCallback(node, nullptr);
    return 0;
  }
  if (!keep) qEffAnimStop(a);
  return 0;
}

// ---- stop, reset, enable ------------------------------------------------------------------------

int qEffAnimStop(QEffAnimation* a) {
  // An animation that is not running gives 0 without a call to its stop callback.
  if (!a) return -1;
  if (!isRunning(a) || !a->control) return 0;
  if (a->rearm >= 0.0f) {
    // With a rearm time of 5 the count starts at 0 and delayCallback takes over. With skipDelays
    // it starts at 5.01, already past the limit, so the branch below re-arms at once.
    a->elapsed = qEffAnim.skipDelays ? a->rearm + 0.01f : 0.0f;
    if (a->rearm > a->elapsed) {
      a->control->owner = a;
      gwNodeSetActionCallback(a->control, delayCallback);
    } else {
      a->control->owner = a;
      // The callback must be cleared before the reset, which may install resetCallback on the same
      // node. Clearing it afterwards would cut that reset off.
      gwNodeSetActionCallback(a->control, nullptr);
      delayCallback(a->control);
    }
  } else {
    qEffAnimFinish(a);
    // qEffAnimFinish leaves READY. EXECUTED replaces it so that a one-shot is refused later and
    // qEffAnimResetAll knows what to enable.
    if (a->state != ANIM_STATE_INVALID && a->state != ANIM_STATE_CORRUPT) a->state = ANIM_STATE_EXECUTED;
  }
  // With a re-arm delay this call comes at the start of the pause, not at its end.
  if (a->callback) a->callback(a, a->userData, 0);
  return 0;
}

// Returns an instance to its starting arrangement: optionally the saved node states, then the
// reset sequence, then qEffAnimFinish. With a node it first chooses or copies the instance for
// that node. 0 can also mean that the reset sequence goes on over the next frames.
int _qEffAnimReset(QEffAnimation* animation, gw_node* node, int restore) {
  if (!animation || animation->state == ANIM_STATE_CORRUPT) return -1;
  QEffAnimation* a = animation;
  if (node) {
    // For a node other than the root, the first instance in the chain that is not RUNNING is used.
    // If the whole chain is running, a copy is added at its end.
    if (node != animation->root) {
      QEffAnimation* cur = animation;
      while (cur->state == ANIM_STATE_RUNNING && cur->next) cur = cur->next;
      if (cur->state == ANIM_STATE_RUNNING) {
        QEffAnimation* copy = qEffAnimCopyForNode(animation, node);
        if (!copy) return -1;
        cur->next = copy;
        cur = copy;
      }
      a = cur;
    } else if (isRunning(animation)) {
      qEffAnimStop(animation);
    }
    if (!qEffAnimBindNodes(a, node)) return -1;
    // NEW keeps the READY test below from skipping the reset after the instance has been bound
    // afresh.
    a->state = ANIM_STATE_NEW;
  }
  if (restore)
    a->flags |= QEFF_ANIM_RESTORE;
  else
    a->flags &= ~QEFF_ANIM_RESTORE;
  if (a->state == ANIM_STATE_READY) return 0;
  // The saved states go back first, so the commands of the reset sequence have the last word on
  // the nodes.
  if (a->flags & QEFF_ANIM_RESTORE) qEffAnimRestoreNodeStates(a);
  if (a->reset.data && a->reset.size > 0) {
    qEffAnimRewindSequence(&a->reset);
    // A reset can be called while another sequence is using this shared time budget, so the value
    // is saved and put back. With a budget of 0, a step that needs time leaves the sequence
    // unfinished for resetCallback.
    const float saved = qEffAnim.remaining;
    qEffAnim.remaining = 0.0f;
    const int rc = qEffAnimRunSequence(a, &a->reset);
    qEffAnim.remaining = saved;
    if (rc != 0) {
      qEffAnimMarkCorrupt(a, &a->reset);
      if (a->control) gwNodeSetActionCallback(a->control, nullptr);
      return -1;
    }
    if (a->reset.status == QEFF_SEQ_WAITING || a->reset.status == QEFF_SEQ_IN_PROGRESS) {
      setCallback(a, resetCallback);
      return 0;
    }
  }
  qEffAnimFinish(a);
  return 0;
}

int qEffAnimResetRecorded(QEffAnimation* a, gw_node* node) {
  if (!a) return -1;
  // The record comes before the reset, because the reset may clear QEFF_ANIM_FREE_ROOT, the flag
  // by which emit leaves such an animation out.
  qEffRecordEnable(a, node);
  return _qEffAnimReset(a, node, 1);
}

int qEffAnimEnable(QEffAnimation* a, gw_node* node) {
  if (!a) return -1;
  // The disabled states are swapped for their enabled counterparts first. Otherwise the finish
  // inside the reset would leave the animation INVALID.
  if (a->state == ANIM_STATE_RUNNING_INVALID)
    a->state = ANIM_STATE_RUNNING;
  else if (a->state == ANIM_STATE_INVALID)
    a->state = ANIM_STATE_EXECUTED;
  return qEffAnimResetRecorded(a, node);
}

void qEffAnimDisable(QEffAnimation* a) {
  if (!a || a->state == ANIM_STATE_CORRUPT) return;
  // A run in progress is not cut off. It plays to its end as RUNNING_INVALID, and no new start is
  // accepted meanwhile.
  a->state = a->state == ANIM_STATE_RUNNING ? ANIM_STATE_RUNNING_INVALID : ANIM_STATE_INVALID;
}

namespace {

bool usesNode(const QEffAnimation* a, const gw_node* node) {
  if (a->root == node || a->target == node) return true;
  for (int i = 0; i < a->nodeStateCount; ++i)
    if (a->nodeStates[i].node == node) return true;
  for (int i = 0; i < a->nodeRefCount; ++i)
    if (a->nodeRefs[i].node == node) return true;
  return false;
}

}  // namespace

int qEffAnimStopForNode(gw_node* node, int skipDelays, int forgetNode) {
  if (!node) return -1;
  // skipDelays is shared by all animations, so it is changed for this pass and then put back.
  const int saved = qEffAnim.skipDelays;
  qEffAnim.skipDelays = skipDelays;
  forEachInstance([&](QEffAnimation* a) {
    if (!usesNode(a, node)) return;
    qEffAnimStop(a);
    if (!forgetNode) return;
    for (int i = 0; i < a->nodeStateCount; ++i) a->nodeStates[i].node = nullptr;
    for (int i = 0; i < a->nodeRefCount; ++i) a->nodeRefs[i].node = nullptr;
  });
  qEffAnim.skipDelays = saved;
  return 0;
}

int qEffAnimStopAll(int skipDelays) {
  const int saved = qEffAnim.skipDelays;
  qEffAnim.skipDelays = skipDelays;
  forEachInstance([](QEffAnimation* a) { qEffAnimStop(a); });
  qEffAnim.skipDelays = saved;
  return 0;
}

int qEffAnimResetAll(int restart) {
  // Skipping the delays makes animations that re-arm reset within this call instead of waiting out
  // their pause.
  qEffAnimStopAll(1);
  forEachInstance([](QEffAnimation* a) {
    // These two states do not return to READY by themselves, so they are enabled here.
    if (a->state == ANIM_STATE_EXECUTED || a->state == ANIM_STATE_INVALID) qEffAnimEnable(a, nullptr);
  });
  if (!restart) return 0;
  forEachInstance([](QEffAnimation* a) {
    if (isRunning(a) || a->state == ANIM_STATE_CORRUPT) return;
    if (a->flags & QEFF_ANIM_RESET_FIRST) _qEffAnimReset(a, nullptr, 1);
    // Only automatic animations are started again; the other kinds wait for their own trigger.
    if (a->kind == ANIM_KIND_AUTO) qEffAnimStartMoving(a, nullptr, 0, 0, 0);
  });
  return 0;
}

// ---- callbacks and switches ---------------------------------------------------------------------

int qEffAnimSetCallback(QEffAnimation* a, QEffStopCallback callback, void* userData) {
  if (!a) return -1;
  a->callback = callback;
  a->userData = userData;
  return 0;
}
QEffStopCallback qEffAnimGetCallback(QEffAnimation* a) { return a ? a->callback : nullptr; }
void* qEffAnimGetUserData(QEffAnimation* a) { return a ? a->userData : nullptr; }
void qEffAnimSetSkipDelays(int on) { qEffAnim.skipDelays = on; }
int qEffAnimGetSkipDelays() { return qEffAnim.skipDelays; }

void qEffAnimSetReferencePosition(const qVec3* position) {
  if (!position) return;
  qEffAnim.reference = *position;
  qEffAnim.referenceSet = 1;
}

void qEffAnimSetZoneSet(const gw_zone_set* set) {
  if (!set || set->count == 0) return;
  // An id of 255 rejects the whole set, and the set stored before stays in force.
  for (int i = 0; i < set->count && i < 3; ++i)
    if (set->ids[i] == 255) return;
  qEffAnim.zoneSet = *set;
  qEffAnim.zoneSetSet = 1;
}

int qEffAnimGetZoneSet(gw_zone_set* out) {
  // A null out is allowed, so a caller can simply ask whether a set exists.
  if (!qEffAnim.zoneSetSet) return 0;
  if (out) *out = qEffAnim.zoneSet;
  return 1;
}

void qEffAnimSetViewFlag(int on) { qEffAnim.viewFlag = on; }
void qEffAnimSetRenderLevel(int level) { qEffAnim.renderLevel = level; }

int qEffAnimSetDebugFrame() {
  // The mark is the coming frame: set during frame 120, it reads 121.
  qEffAnim.debugFrame = static_cast<int>(qVidFrameNumber) + 1;
  return qEffAnim.debugFrame;
}

// ---- node states --------------------------------------------------------------------------------

void qEffAnimSaveNodeStates(QEffAnimation* a) {
  if (!a) return;
  for (int i = 0; i < a->nodeStateCount; ++i) {
    QEffNodeState& s = a->nodeStates[i];
    if (!s.node) continue;
    s.active = (s.node->flags & GW_NODE_ACTIVE) ? 1 : 0;
    // For nodes that are not 3D objects, the active flag is all that is saved.
    if (s.node->class_type != GW_CLASS_OBJECT3D || !s.node->class_data) continue;
    const auto* o = static_cast<const gw_object3d*>(s.node->class_data);
    // The values array has two layouts: the whole matrix, or translation at 0, rotation at 3 and
    // scale at 6. matrixMode records which one was written, and the restore must branch on it in
    // the same way.
    s.matrixMode = (o->flags & GW_OBJ_MATRIX_SET) ? 1 : 0;
    if (s.matrixMode) {
      std::memcpy(s.values, &o->matrix, sizeof(qMat34));
    } else {
      gwObject3DGetTranslate(s.node, &s.values[0]);
      gwObject3DGetRotate(s.node, &s.values[3]);
      gwObject3DGetScale(s.node, &s.values[6]);
    }
  }
}

void qEffAnimRestoreNodeStates(QEffAnimation* a) {
  // Without the restorable flag nothing is touched, even when the caller asked for a restore.
  if (!a || !(a->flags & QEFF_ANIM_STATES_RESTORABLE)) return;
  for (int i = 0; i < a->nodeStateCount; ++i) {
    const QEffNodeState& s = a->nodeStates[i];
    if (!s.node) continue;
    gwNodeSetActive(s.node, s.active ? 1 : 0);
    if (s.node->class_type != GW_CLASS_OBJECT3D) continue;
    if (s.matrixMode) {
      qMat34 m;
      std::memcpy(&m, s.values, sizeof m);
      gwObject3DSetMatrix(s.node, &m);
    } else {
      gwObject3DSetTranslate(s.node, s.values[0], s.values[1], s.values[2]);
      gwObject3DSetRotate(s.node, s.values[3], s.values[4], s.values[5]);
      gwObject3DSetScale(s.node, s.values[6], s.values[7], s.values[8]);
    }
    // Fades act on the node's opacity: a restored node is opaque again.
    gwObject3DSetOpacityIsSet(s.node, 0);
  }
}

// ---- damage -------------------------------------------------------------------------------------

int qEffAnimApplyDestroyDamage(QEffAnimation* a, const QWepType* type, const gw_di_hit* hit, float damage) {
  if (!a || (qWepTypeFlags(type) & 0x400)) return 0;
  if (a->kind != ANIM_KIND_WEAPON && a->kind != ANIM_KIND_BOTH) return 0;
  // Only the part above the threshold counts: with a threshold of 10, a hit of 25 takes 15 from
  // the health and a hit of 10 takes nothing.
  if (damage > a->threshold) a->health -= damage - a->threshold;
  if (a->health > 0.0f) {
    // The division is guarded, so a maximum of 0 reports a fraction of 0.
    qWepSetHealthFraction(a->maxHealth > 0.0f ? a->health / a->maxHealth : 0.0f);
  } else if (!isRunning(a)) {
    // Once: a shot that strikes the falling ruin neither starts its fall again nor destroys
    // it a second time.
    qEffAnimDoStart(a, nullptr, nullptr, nullptr, nullptr);
    qWepSetKilled(1, hit);
  }
  return 0;
}

// Returns the health left after the hit. An animation of another kind returns its health
// unchanged, and null gives 0.
float qEffAnimApplyCollideDamage(QEffAnimation* a, float damage) {
  if (!a || (a->kind != ANIM_KIND_COLLIDE && a->kind != ANIM_KIND_BOTH)) return a ? a->health : 0.0f;
  if (damage > a->threshold) a->health -= damage - a->threshold;
  if (a->health <= 0.0f) qEffAnimDoStart(a, nullptr, nullptr, nullptr, nullptr);
  return a->health;
}

namespace {

int destroyAdapter(void* user, const QWepType* type, const gw_di_hit* hit, float damage) {
  return qEffAnimApplyDestroyDamage(static_cast<QEffAnimation*>(user), type, hit, damage);
}
float collideAdapter(void* user, const gw_di_hit*, float amount) {
  return qEffAnimApplyCollideDamage(static_cast<QEffAnimation*>(user), amount);
}

}  // namespace

// The kind decides which callbacks go on the target, and ANIM_KIND_BOTH gets the two of them.
void qEffAnimInstallHitCallbacks(QEffAnimation* a) {
  // The record the callbacks go in is the target's own from here on; it is removed with the
  // definition, or moved when the definition is bound to other nodes.
  int installed = 0;
  if (a->kind == ANIM_KIND_COLLIDE || a->kind == ANIM_KIND_BOTH)
    installed |= qWepSetCollideCallback(a, a->target, collideAdapter);
  if (a->kind == ANIM_KIND_WEAPON || a->kind == ANIM_KIND_BOTH)
    installed |= qWepSetDestroyCallback(a, a->target, (a->flags & QEFF_ANIM_FIND_BY_RADIUS) ? 1 : 0, destroyAdapter);
  // The mark is set only if a callback went in and the target has a hit record of its own.
  a->hitCallbacks = installed && qWepHasOwnHitRecord(a->target) ? 1 : 0;
}

// ---- load ---------------------------------------------------------------------------------------

int qEffAnimLoad() {
  // A second load does nothing and reports success. After a failed load the flag is not set here,
  // so the load can be tried again.
  if (qEffAnim.loaded) return 0;
  gModPuffInit();
  if (qEffAnimLoadFile() != 0) {
    Q_REPORT(QERR_FAILURE, "Animation file %s was not loaded; no animation runs\n",
             qEffAnim.path[0] ? qEffAnim.path : "(none set)");
    qEffAnimUnload();
    return -1;
  }
  auto usable = [](const QEffAnimation* a) { return a->state != ANIM_STATE_CORRUPT && a->state != ANIM_STATE_INVALID; };
  for (int i = 1; i < qEffAnim.count; ++i) {
    QEffAnimation* a = &qEffAnim.defs[i];
    if (!usable(a)) continue;
    // A definition without nodes gets an empty object as root and target, so the steps below have
    // a node to work on. The owns flag and ownedTree record that the object belongs to the
    // animation.
    if (!a->root) {
      a->root = a->target = gwObject3DNew();
      a->ownedTree = a->root;
      a->flags |= QEFF_ANIM_OWNS_TREE;
    }
    // The facade flag is what later makes placeRoot leave the rotation alone.
    if (gwNodeWalk(a->root, gwNodeIsUprightFacade) == 1) a->flags |= QEFF_ANIM_FACADE;
    if (!qEffAnimCopyTreeOnLoad(a, a->root)) a->state = ANIM_STATE_CORRUPT;
    if (!a->control) qEffAnimMakeControlNode(a);
    qEffAnimInstallHitCallbacks(a);
  }
  // A pass of its own: reset sequences run only after the loop above has given the usable
  // definitions their roots, control nodes and hit callbacks.
  for (int i = 1; i < qEffAnim.count; ++i) {
    QEffAnimation* a = &qEffAnim.defs[i];
    if (usable(a) && (a->flags & QEFF_ANIM_RESET_FIRST) && (a->state == ANIM_STATE_NEW || a->state == ANIM_STATE_READY))
      _qEffAnimReset(a, nullptr, 0);
  }
  // The states are saved after the resets, so the recorded arrangement is the one that the reset
  // sequences leave behind.
  for (int i = 1; i < qEffAnim.count; ++i)
    if (usable(&qEffAnim.defs[i])) qEffAnimSaveNodeStates(&qEffAnim.defs[i]);
  qEffAnim.loaded = 1;
  for (int i = 1; i < qEffAnim.count; ++i) {
    QEffAnimation* a = &qEffAnim.defs[i];
    if (a->state == ANIM_STATE_CORRUPT)
      Q_REPORT(QERR_FAILURE, "Corrupt animation loaded:\n  Animation: %s\n", a->name);
    else if (!isRunning(a) && a->kind == ANIM_KIND_AUTO)
      qEffAnimStartMoving(a, nullptr, 0, 0, 0);
  }
  return 0;
}
