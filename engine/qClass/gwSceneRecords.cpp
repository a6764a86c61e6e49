// The records of the scene file, packed and unpacked field by field.
#include "gwSceneFile.h"

// ---- node record ---------------------------------------------------------------------------------

void gwPackNode(const gw_node& n, int32_t modelIndex, uint8_t* out) {
  // The order of these calls is the file layout, since gwPack holds only a running offset. A field
  // added, moved or resized here must change the same way in gwUnpackNode, or every later field is
  // read from the wrong place. `out` must have room for the whole 208-byte record.
  gwPack p{out};
  p.bytes(n.description, sizeof n.description);
  p.u32(n.flags);
  p.u32(n.kind_bits);
  p.u32(n.dirty);
  p.u8(n.zone_id);
  // The one-byte zone and these three bytes fill a single 32-bit word, which keeps the fields
  // after them on 4-byte steps. Copying the padding also makes a read followed by a write give the
  // same bytes.
  p.bytes(n.padding, 3);
  p.u32(n.class_type);
  p.ptr(n.class_data);
  // Written as a plain signed number and not as a 1 or 0 flag, so a negative index survives the
  // round trip. The caller turns the model into an index, as nothing here looks at the node's own
  // model pointer.
  p.i32(modelIndex);
  p.u32(0);  // the game object behind the node
  p.i32(n.action_priority);
  p.u32(0);  // the action callback is not stored
  p.i32(n.cell_column);
  p.i32(n.cell_row);
  p.i32(n.parent_count);
  // The flag comes from the count, not from the array pointer. Three parents write 3 then 1; a
  // node whose parents were all removed writes 0 then 0, even if its array is still allocated.
  p.list(n.parent_count);
  p.i32(n.child_count);
  p.list(n.child_count);
  p.vec3(n.sphere_centre);
  p.f32(n.sphere_radius);
  p.box(n.bounds);
  p.box(n.model_bounds);
  p.box(n.children_bounds);
  p.u32(0);  // damage callbacks belong to the running game
  p.u32(n.lit_stamp);
  p.u32(n.moved_until);
  p.u32(0);  // the extra block is not stored
  p.u32(0);  // nor the update-list entry
}

void gwUnpackNode(const uint8_t* in, gw_node* n, int32_t* modelIndex) {
  gwUnpack u{in};
  *n = gw_node{};
  u.bytes(n->description, sizeof n->description);
  n->flags = u.u32();
  n->kind_bits = u.u32();
  n->dirty = u.u32();
  n->zone_id = u.u8();
  u.bytes(n->padding, 3);
  n->class_type = u.u32();
  // The class data flag is dropped and the pointer stays null. class_type, read just before, is
  // what tells the caller which kind of data belongs to the node.
  u.skip(4);
  *modelIndex = u.i32();
  u.skip(4);
  n->action_priority = u.i32();
  u.skip(4);
  n->cell_column = u.i32();
  n->cell_row = u.i32();
  // The counts come back before their arrays exist. Until the caller attaches the lists, a node
  // can have a count above zero with a null array, so nothing may walk its parents or children
  // yet.
  n->parent_count = u.i32();
  u.skip(4);
  n->child_count = u.i32();
  u.skip(4);
  n->sphere_centre = u.vec3();
  n->sphere_radius = u.f32();
  n->bounds = u.box();
  n->model_bounds = u.box();
  n->children_bounds = u.box();
  u.skip(4);
  n->lit_stamp = u.u32();
  // Reading stops here with the record's last two words, 8 bytes, untouched. A caller must
  // therefore step through slots by the record size, not by how far this function read.
  n->moved_until = u.u32();
}

// ---- camera --------------------------------------------------------------------------------------

void gwPackCamera(const gw_camera& c, const int32_t refs[4], uint8_t* out) {
  gwPack p{out};
  // The indices come from the caller because this function has no view of the node pool. They take
  // the first 16 bytes of the record.
  for (int i = 0; i < 4; ++i) p.i32(refs[i]);
  p.u32(c.flags);
  p.vec3(c.translate);
  p.vec3(c.rotate);
  p.vec3(c.world_translate);
  p.vec3(c.world_rotate);
  p.mat(c.mtw_matrix);
  p.vec3(c.view_vector);
  p.mat(c.matrix);
  // The comma operator runs left to right, so near_far[0] is sure to land first. Passing both as
  // arguments of one call would not promise that order.
  p.f32(c.near_far[0]), p.f32(c.near_far[1]);
  p.vec3(c.near_clip_view_vector);
  p.vec3(c.far_clip_view_vector);
  p.f32(c.lod_multiplier);
  p.f32(c.inverse_lod_multiplier_squared);
  // The loops take their lengths from the arrays in gw_camera, so resizing one of those arrays
  // changes the record's length and breaks the fixed 488 bytes.
  for (float v : c.zoom_factor) p.f32(v);
  for (float v : c.base_fov) p.f32(v);
  for (float v : c.h_fov) p.f32(v);
  for (float v : c.half_fov) p.f32(v);
  // The flag is stored with the corners it describes, so a footprint that was out of date when
  // written is still marked so when read. The two sets of clip normals are stored beside their
  // flags in the same way.
  p.u32(c.footprint_dirty);
  for (const qVec3& v : c.footprint) p.vec3(v);
  p.u32(c.clip_normals_dirty);
  for (const qVec3& v : c.view_clip_normals) p.vec3(v);
  p.u32(c.rotate_changed);
  for (const qVec3& v : c.world_clip_normals) p.vec3(v);
  p.u32(c.reserved);
  for (float v : c.proj_factor) p.f32(v);
  p.i32(c.stride);
  p.u32(c.zone_set);
  p.bytes(c.zone, 4);
}

void gwUnpackCamera(const uint8_t* in, gw_camera* c, int32_t refs[4]) {
  gwUnpack u{in};
  *c = gw_camera{};
  // The indices are handed back instead of being stored in the camera, whose node pointers stay
  // null until the caller resolves them.
  for (int i = 0; i < 4; ++i) refs[i] = u.i32();
  c->flags = u.u32();
  c->translate = u.vec3();
  c->rotate = u.vec3();
  c->world_translate = u.vec3();
  c->world_rotate = u.vec3();
  c->mtw_matrix = u.mat();
  c->view_vector = u.vec3();
  c->matrix = u.mat();
  c->near_far[0] = u.f32(), c->near_far[1] = u.f32();
  c->near_clip_view_vector = u.vec3();
  c->far_clip_view_vector = u.vec3();
  c->lod_multiplier = u.f32();
  c->inverse_lod_multiplier_squared = u.f32();
  for (float& v : c->zoom_factor) v = u.f32();
  for (float& v : c->base_fov) v = u.f32();
  for (float& v : c->h_fov) v = u.f32();
  for (float& v : c->half_fov) v = u.f32();
  c->footprint_dirty = u.u32();
  for (qVec3& v : c->footprint) v = u.vec3();
  c->clip_normals_dirty = u.u32();
  for (qVec3& v : c->view_clip_normals) v = u.vec3();
  c->rotate_changed = u.u32();
  for (qVec3& v : c->world_clip_normals) v = u.vec3();
  c->reserved = u.u32();
  for (float& v : c->proj_factor) v = u.f32();
  c->stride = u.i32();
  c->zone_set = u.u32();
  u.bytes(c->zone, 4);
}

// ---- world and cells ------------------------------------------------------------------------------

void gwPackWorld(const gw_world& w, uint8_t* out) {
  gwPack p{out};
  p.u32(w.changes);
  // The changed-cell list is the running world's: a world read starts a new one.
  p.u32(0), p.u32(0), p.u32(0);
  p.u32(w.fog_state);
  p.vec3(w.fog_color);
  p.f32(w.fog_near), p.f32(w.fog_far);
  p.f32(w.fog_altitude_high), p.f32(w.fog_altitude_low);
  p.f32(w.fog_density);
  for (float v : w.origin) p.f32(v);
  for (float v : w.extents) p.f32(v);
  for (float v : w.far_corner) p.f32(v);
  p.i32(w.max_features);
  p.i32(w.virtual_on);
  for (int32_t v : w.map_size) p.i32(v);
  for (int32_t v : w.map_margin) p.i32(v);
  for (float v : w.cell_size) p.f32(v);
  // The reader takes these values as stored and works nothing out from cell_size, so they must
  // already agree with it when the world is packed.
  for (float v : w.half_cell) p.f32(v);
  for (float v : w.inv_cell) p.f32(v);
  p.f32(w.neg_half_diagonal);
  for (float v : w.tolerance) p.f32(v);
  p.i32(w.columns), p.i32(w.rows);
  p.ptr(w.row_table);
  p.vec3(w.reserved);
  p.i32(w.light_count);
  // One count drives both flags, as two arrays share it: five lights write 5, 1, 1, and none write
  // 0, 0, 0.
  p.list(w.light_count), p.list(w.light_count);
  p.i32(w.sound_count);
  p.list(w.sound_count), p.list(w.sound_count);
  p.i32(0);  // the rows read are the world's own
}

void gwUnpackWorld(const uint8_t* in, gw_world* w) {
  gwUnpack u{in};
  *w = gw_world{};
  w->changes = u.u32();
  // Steps over the three zero words of the changed-cell list, whose fields keep their cleared
  // values.
  u.skip(12);
  w->fog_state = u.u32();
  w->fog_color = u.vec3();
  w->fog_near = u.f32(), w->fog_far = u.f32();
  w->fog_altitude_high = u.f32(), w->fog_altitude_low = u.f32();
  w->fog_density = u.f32();
  for (float& v : w->origin) v = u.f32();
  for (float& v : w->extents) v = u.f32();
  for (float& v : w->far_corner) v = u.f32();
  w->max_features = u.i32();
  w->virtual_on = u.i32();
  for (int32_t& v : w->map_size) v = u.i32();
  for (int32_t& v : w->map_margin) v = u.i32();
  for (float& v : w->cell_size) v = u.f32();
  for (float& v : w->half_cell) v = u.f32();
  for (float& v : w->inv_cell) v = u.f32();
  w->neg_half_diagonal = u.f32();
  for (float& v : w->tolerance) v = u.f32();
  w->columns = u.i32(), w->rows = u.i32();
  u.skip(4);
  w->reserved = u.vec3();
  w->light_count = u.i32();
  // Both array flags are skipped; light_count alone says how many lights the world had.
  u.skip(8);
  w->sound_count = u.i32();
  u.skip(8);
  u.skip(4);
}

void gwPackCell(const gw_partition_cell& c, uint8_t* out) {
  gwPack p{out};
  p.u32(c.flags);
  p.u32(c.visibility);
  p.f32(c.corner_x), p.f32(c.corner_z);
  p.box(c.box);
  p.vec3(c.sphere_centre);
  p.f32(c.sphere_radius);
  p.u8(c.unused);
  p.u8(c.features);
  // The two single bytes before it and this 16-bit count make up one word. A count of 300 is
  // written as the bytes 44 and 1.
  p.u16(static_cast<uint16_t>(c.node_count));
  p.list(c.node_count);
  p.i32(c.instance_count);
  p.ptr(c.instances);
}

void gwUnpackCell(const uint8_t* in, gw_partition_cell* c) {
  gwUnpack u{in};
  *c = gw_partition_cell{};
  c->flags = u.u32();
  c->visibility = u.u32();
  c->corner_x = u.f32(), c->corner_z = u.f32();
  c->box = u.box();
  c->sphere_centre = u.vec3();
  c->sphere_radius = u.f32();
  c->unused = u.u8();
  c->features = u.u8();
  // The cast to int16_t brings the sign back: -1 is written as 65535 and read as -1 again.
  c->node_count = static_cast<int16_t>(u.u16());
  u.skip(4);
  c->instance_count = u.i32();  // the instances themselves are not stored
  u.skip(4);
}

// ---- window, display, object3d, LOD ---------------------------------------------------------------

void gwPackWindow(const gw_window& w, uint8_t* out) {
  gwPack p{out};
  p.i32(w.origin_x), p.i32(w.origin_y);
  p.i32(w.width), p.i32(w.height);
  for (const gw_clear_polygon& c : w.clear) {
    // Every vertex is written whatever the polygon's count says, which keeps the record at a fixed
    // size. The polygons take 208 of its 248 bytes.
    for (const qVec3& v : c.vertices) p.vec3(v);
    p.u32(c.count);
  }
  p.u32(w.clear_index);
  p.i32(w.buffer_id);
  p.u32(0);  // the render buffer belongs to the running rasteriser
  p.i32(w.buffer_width), p.i32(w.buffer_height), p.i32(w.buffer_depth);
}

void gwUnpackWindow(const uint8_t* in, gw_window* w) {
  gwUnpack u{in};
  *w = gw_window{};
  w->origin_x = u.i32(), w->origin_y = u.i32();
  w->width = u.i32(), w->height = u.i32();
  for (gw_clear_polygon& c : w->clear) {
    for (qVec3& v : c.vertices) v = u.vec3();
    c.count = u.u32();
  }
  w->clear_index = u.u32();
  w->buffer_id = u.i32();
  // The render buffer pointer stays null, though its id and dimensions are restored around it.
  u.skip(4);
  w->buffer_width = u.i32(), w->buffer_height = u.i32(), w->buffer_depth = u.i32();
}

void gwPackDisplay(const gw_display& d, uint8_t* out) {
  gwPack p{out};
  p.i32(d.origin_x), p.i32(d.origin_y);
  p.i32(d.width), p.i32(d.height);
  p.vec3(d.clear_color);
}

void gwUnpackDisplay(const uint8_t* in, gw_display* d) {
  // Nothing is cleared first, unlike in gwUnpackWindow: only the fields in the record are
  // assigned, and anything else in *d stays as the caller left it.
  gwUnpack u{in};
  d->origin_x = u.i32(), d->origin_y = u.i32();
  d->width = u.i32(), d->height = u.i32();
  d->clear_color = u.vec3();
}

void gwPackObject3d(const gw_object3d& o, uint8_t* out) {
  gwPack p{out};
  p.u32(o.flags);
  p.f32(o.opacity);
  p.vec3(o.tint);
  p.f32(o.tint_amount);
  p.vec3(o.rotate);
  p.vec3(o.scale);
  // The fields above fill 48 bytes and each matrix takes 48 more, which gives the record's 144.
  p.mat(o.matrix);
  p.mat(o.world);
}

void gwUnpackObject3d(const uint8_t* in, gw_object3d* o) {
  // No clearing here either, so *o keeps whatever the record does not cover.
  gwUnpack u{in};
  o->flags = u.u32();
  o->opacity = u.f32();
  o->tint = u.vec3();
  o->tint_amount = u.f32();
  o->rotate = u.vec3();
  o->scale = u.vec3();
  o->matrix = u.mat();
  o->world = u.mat();
}

void gwPackLOD(const gw_lod& l, uint8_t* out) {
  gwPack p{out};
  // The sizes add up in the order written: 4 + 12 + 36 + 16 + 8 + 4 = 80 bytes.
  p.i32(l.measure);
  p.f32(l.near_sq), p.f32(l.far_range), p.f32(l.far_sq);
  p.vec3(l.scale_band), p.vec3(l.scale_switch), p.vec3(l.scale_target);
  p.f32(l.fade_in_band), p.f32(l.fade_in_switch), p.f32(l.fade_out_band), p.f32(l.fade_out_switch);
  p.i32(l.uniform_scale), p.i32(l.morph_on);
  p.f32(l.morph_band_sq);
}

void gwUnpackLOD(const uint8_t* in, gw_lod* l) {
  gwUnpack u{in};
  l->measure = u.i32();
  l->near_sq = u.f32(), l->far_range = u.f32(), l->far_sq = u.f32();
  l->scale_band = u.vec3(), l->scale_switch = u.vec3(), l->scale_target = u.vec3();
  l->fade_in_band = u.f32(), l->fade_in_switch = u.f32(), l->fade_out_band = u.f32(), l->fade_out_switch = u.f32();
  l->uniform_scale = u.i32(), l->morph_on = u.i32();
  l->morph_band_sq = u.f32();
}

// ---- light and sound ------------------------------------------------------------------------------

void gwPackLight(const gw_light& l, uint8_t* out) {
  gwPack p{out};
  p.vec3(l.orientation);
  p.vec3(l.translate);
  p.vec3(l.world_aim_angles);
  p.vec3(l.world_position);
  // Copied as raw bytes with no change of byte order, unlike the numeric fields around it.
  p.bytes(l.reserved1, sizeof l.reserved1);
  p.vec3(l.world_position_copy);
  p.bytes(l.reserved2, sizeof l.reserved2);
  p.vec3(l.camera_position);
  p.vec3(l.world_aim);
  p.vec3(l.camera_direction);
  p.f32(l.diffuse), p.f32(l.ambient);
  p.vec3(l.color);
  p.u32(l.flags);
  p.f32(l.range1), p.f32(l.range2), p.f32(l.range1_sq), p.f32(l.range2_sq), p.f32(l.inv_range);
  p.i32(l.world_count);
  p.list(l.world_count);
}

void gwUnpackLight(const uint8_t* in, gw_light* l) {
  gwUnpack u{in};
  *l = gw_light{};
  l->orientation = u.vec3();
  l->translate = u.vec3();
  l->world_aim_angles = u.vec3();
  l->world_position = u.vec3();
  u.bytes(l->reserved1, sizeof l->reserved1);
  l->world_position_copy = u.vec3();
  u.bytes(l->reserved2, sizeof l->reserved2);
  l->camera_position = u.vec3();
  l->world_aim = u.vec3();
  l->camera_direction = u.vec3();
  l->diffuse = u.f32(), l->ambient = u.f32();
  l->color = u.vec3();
  l->flags = u.u32();
  l->range1 = u.f32(), l->range2 = u.f32(), l->range1_sq = u.f32(), l->range2_sq = u.f32(), l->inv_range = u.f32();
  // The list flag after this count is left unread and the list pointer stays null, so the count
  // must not be used to walk the list until the caller has built it.
  l->world_count = u.i32();
}

void gwPackSound(const gw_sound& s, uint8_t* out) {
  gwPack p{out};
  p.u32(0), p.u32(0);  // the sound and the voice belong to the running sound system
  p.bytes(s.name, sizeof s.name);
  p.u32(s.flags);
  p.vec3(s.translate);
  p.vec3(s.world_position);
  p.bytes(s.reserved1, sizeof s.reserved1);
  p.i32(s.reserved2);
  p.f32(s.range1), p.f32(s.range2), p.f32(s.range2_sq), p.f32(s.inv_range);
  p.i32(s.world_count);
  p.list(s.world_count);
}

void gwUnpackSound(const uint8_t* in, gw_sound* s) {
  gwUnpack u{in};
  *s = gw_sound{};
  u.skip(8);
  u.bytes(s->name, sizeof s->name);
  // The name fills a fixed array, and the file's bytes might not end in a zero. Forcing the last
  // one keeps string functions inside the array, at the cost of the final character of a name that
  // fills it.
  s->name[sizeof s->name - 1] = 0;
  s->flags = u.u32();
  s->translate = u.vec3();
  s->world_position = u.vec3();
  u.bytes(s->reserved1, sizeof s->reserved1);
  s->reserved2 = u.i32();
  s->range1 = u.f32(), s->range2 = u.f32(), s->range2_sq = u.f32(), s->inv_range = u.f32();
  s->world_count = u.i32();
}
