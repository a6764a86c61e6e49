// Sound nodes: a sound of the sound system played at the node's world position.
#include <cstdlib>
#include <cstring>

#include "qClsLocal.h"
#include "qSound.h"

namespace {

gw_sound* sound(gw_node* node, int* status) { return gwData<gw_sound>(node, GW_CLASS_SOUND, status); }

// Stops a playing voice and gives up the node's hold on it.
void stopVoice(gw_sound* s) {
  if (!s->voice) return;
  qSndStop(s->voice);
  if (s->flags & GW_SOUND_HELD) qSndUnlockVoice(s->voice);
  s->voice = nullptr;
  s->flags &= ~GW_SOUND_HELD;
}

void keepVoice(gw_sound* s, QSndVoice* voice) {
  s->voice = voice;
  if (voice && qSndLockVoice(voice)) s->flags |= GW_SOUND_HELD;
}

}  // namespace

gw_node* gwSoundNew() {
  gw_node* node = gwNodeNew();
  auto* s = static_cast<gw_sound*>(std::calloc(1, sizeof(gw_sound)));
  if (!s) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  s->flags = GW_SOUND_DIRTY;
  s->reserved2 = 1;
  s->range1 = 32;
  s->range2 = 64;
  s->range2_sq = 4096;
  s->inv_range = 0.03125f;
  node->class_type = GW_CLASS_SOUND;
  node->class_data = s;
  node->bounds = {{1, 1, -2}, {2, 2, -1}};
  node->flags |= GW_NODE_BOUNDS_VALID;
  gwNodeSetActive(node, 1);
  gwListPush(GW_LIST_SOUNDS, node);
  return node;
}

int gwSoundFree(gw_node* node) {
  int rc;
  gw_sound* s = sound(node, &rc);
  if (!s) return rc;
  stopVoice(s);
  if (s->world_count > 0) {
    gwReportOld("qClass\\Sound", __LINE__, "ERROR deleting sound; Sound attached to %d world nodes.\n", s->world_count);
    return 1;
  }
  std::free(s->worlds);
  s->worlds = nullptr;
  return gwNodeUnlinkAndRelease(node);
}

int gwSoundRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  if (!sound(node, &rc)) return rc;
  return gwNodeUnlinkChild(node, child);
}

int gwSoundSetName(gw_node* node, const char* name) {
  int rc;
  gw_sound* s = sound(node, &rc);
  if (!s) return rc;
  if (!name) name = "";
  const size_t len = std::strlen(name);
  if (len < sizeof s->name) {
    std::memcpy(s->name, name, len + 1);
  } else {
    std::memcpy(s->name, name, 34);
    s->name[34] = 0;
  }
  s->sound = qSndFind(s->name);
  // The old voice plays on to its end, but the node no longer holds it from the voice pool.
  if (s->voice && (s->flags & GW_SOUND_HELD)) qSndUnlockVoice(s->voice);
  s->voice = nullptr;
  s->flags = (s->flags & ~GW_SOUND_HELD) | GW_SOUND_DIRTY;
  return 0;
}

int gwSoundSetActive(gw_node* node, int value) {
  int rc;
  gw_sound* s = sound(node, &rc);
  if (!s) return rc;
  if (value == 0) stopVoice(s);
  if (value == 1)
    node->flags |= GW_NODE_ACTIVE;
  else if (value == 0)
    node->flags &= ~GW_NODE_ACTIVE;
  return 0;
}

int gwSoundSetTranslate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_sound* s = sound(node, &rc);
  if (!s) return rc;
  s->translate = {x, y, z};
  s->flags |= GW_SOUND_DIRTY | GW_SOUND_POSITION_SET;
  return 0;
}

int gwSoundGetTranslate(gw_node* node, float out[3]) {
  int rc;
  gw_sound* s = sound(node, &rc);
  if (!s) return rc;
  out[0] = s->translate.x, out[1] = s->translate.y, out[2] = s->translate.z;
  return 0;
}

int gwSoundComputeWorld(gw_node* node, gw_sound* s) {
  if (!node || !s) return 5;
  qMat34 m;
  qMatPush(&m);
  qMatIdentity();
  const int rc = gwNodeBuildNodeToAncestorMatrix(node, 1);
  s->world_position = qMatTop()->T;
  qMatPop();
  return rc;
}

int gwSoundUpdate(gw_node* node) {
  // Working out a positional sound's world position first brings the pending updates of its
  // chain up to date, the sound's own among them when it is on the update list: that inner
  // update of the sound being updated has nothing to do (and would start this one over).
  static thread_local const gw_node* updating = nullptr;
  if (node && node == updating) return 0;
  int rc;
  gw_sound* s = sound(node, &rc);
  if (!s) return rc;
  if (!(node->flags & GW_NODE_ACTIVE)) return 0;
  if (!s->voice) {
    const bool positional = node->parent_count > 0 || (s->flags & GW_SOUND_POSITION_SET);
    if (positional)
      s->flags |= GW_SOUND_POSITIONAL;
    else
      s->flags &= ~GW_SOUND_POSITIONAL;
  }
  if (s->flags & GW_SOUND_POSITIONAL) {
    const gw_node* outer = updating;
    updating = node;
    gwSoundComputeWorld(node, s);
    updating = outer;
    if (s->voice)
      qSndSetVoice3D(s->voice, &s->world_position, nullptr, 0);
    else if (s->sound)
      keepVoice(s, qSndPlay3D(s->sound, &s->world_position, 1.0f, nullptr));
  } else if (!s->voice && s->sound) {
    keepVoice(s, qSndPlay(s->sound, 1.0f));
  }
  s->flags &= ~GW_SOUND_DIRTY;
  return 0;
}
