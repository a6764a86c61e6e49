// The scene-wide pre- and post-render hooks that the camera render traversal calls for nodes
// with their hook bits set. The traversal itself is built on these.
#include "qClsLocal.h"

namespace {
void noHook(gw_node*) {}
}  // namespace

gwRenderHook gwSetPreRenderHook(gwRenderHook hook) {
  gwRenderHook old = gCls.preRenderHook ? gCls.preRenderHook : noHook;
  gCls.preRenderHook = hook ? hook : noHook;
  return old;
}

gwRenderHook gwSetPostRenderHook(gwRenderHook hook) {
  gwRenderHook old = gCls.postRenderHook ? gCls.postRenderHook : noHook;
  gCls.postRenderHook = hook ? hook : noHook;
  return old;
}
