// The writer of node-tree archives ("qbd\mechlib.qbd"): named trees of object3d nodes with
// their models, and the materials their polygons use, in the layout the engine's library
// (CNodeTreeArchive) reads. The program only reads these archives; tools make them.
//
// Entries, 32-bit little-endian: "version" 27, "format" 1, "materials" (a count, then per
// material its first 40 bytes, the texture reference 1 when a counted texture name follows)
// and one entry per tree under its root's name: each node depth first as its 208-byte record,
// its 144-byte object3d data, its model when it has one (92 bytes of model record, vertices,
// normals, morph vectors, 36-byte polygons naming their material by its index in "materials",
// then per polygon its vertex indices, normal indices, texture coordinates and colours), then
// its children. Pointer fields are written as 1 when set and 0 when not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qArchive.h"
#include "qClass.h"
#include "qImage.h"
#include "qModel.h"

namespace nodetree {

struct Bytes {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) { u8(static_cast<uint8_t>(v)), u8(static_cast<uint8_t>(v >> 8)); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void ptr(const void* p) { u32(p ? 1u : 0u); }
  void vec3(const qVec3& v) { f32(v.x), f32(v.y), f32(v.z); }
  void box(const qBox& x) { vec3(x.min), vec3(x.max); }
  void mat(const qMat34& m) { vec3(m.X), vec3(m.Y), vec3(m.Z), vec3(m.T); }
  void bytes(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
};

class Writer {
 public:
  // The materials of every polygon of the tree, each once, in the order first met.
  void collect(const gw_node* node) {
    if (const Model3D* m = node->graphics_data)
      for (int i = 0; i < m->polygonCount; ++i) materialIndex(m->polygons[i].material);
    for (int i = 0; i < node->child_count; ++i) collect(node->children[i]);
  }

  std::vector<uint8_t> materials() const {
    Bytes o;
    o.u32(static_cast<uint32_t>(materials_.size()));
    for (const Material* m : materials_) {
      const bool named = (m->flags & QMATL_TEXTURED) && m->texture && m->texture != qImgGetDefaultTexture();
      o.u8(m->alpha);
      o.u8(static_cast<uint8_t>(m->flags & ~(QMATL_CYCLED | QMATL_OWNS_TEXTURE | QMATL_FREE)));
      o.u16(m->pixel);
      for (float c : m->color) o.f32(c);
      o.u32(named ? 1u : 0u);
      o.u32(m->reserved);
      o.f32(m->factors[0]), o.f32(m->factors[1]);
      o.i32(m->soil);
      o.u32(0);  // cycles are not part of the format
      if (named) {
        const size_t n = std::strlen(m->texture->name);
        o.u32(static_cast<uint32_t>(n));
        o.bytes(m->texture->name, n);
      }
    }
    return o.b;
  }

  std::vector<uint8_t> tree(const gw_node* root) {
    Bytes o;
    node(o, root);
    return o.b;
  }

 private:
  uint32_t materialIndex(const Material* m) {
    for (size_t i = 0; i < materials_.size(); ++i)
      if (materials_[i] == m) return static_cast<uint32_t>(i);
    materials_.push_back(m);
    return static_cast<uint32_t>(materials_.size() - 1);
  }

  void node(Bytes& o, const gw_node* n) {
    o.bytes(n->description, sizeof n->description);
    o.u32(n->flags & ~(GW_NODE_ON_UPDATE_LIST | GW_NODE_NEEDS_UPDATE | GW_NODE_DRAWN));
    o.u32(n->kind_bits);
    o.u32(n->dirty);
    o.u8(n->zone_id);
    o.bytes(n->padding, 3);
    o.u32(GW_CLASS_OBJECT3D);
    o.u32(1);  // class data
    o.ptr(n->graphics_data);
    o.u32(0);  // game object
    o.i32(n->action_priority);
    o.u32(0);              // action callback
    o.i32(-1), o.i32(-1);  // no cell
    o.i32(0), o.u32(0);    // parents: set when the tree is attached
    o.i32(n->child_count);
    o.u32(n->child_count > 0 ? 1u : 0u);
    o.vec3(n->sphere_centre);
    o.f32(n->sphere_radius);
    o.box(n->bounds), o.box(n->model_bounds), o.box(n->children_bounds);
    o.u32(0);
    o.u32(n->lit_stamp), o.u32(n->moved_until);
    o.u32(0), o.u32(0);
    const auto* d = static_cast<const gw_object3d*>(n->class_data);
    o.u32(d->flags);
    o.f32(d->opacity);
    o.vec3(d->tint);
    o.f32(d->tint_amount);
    o.vec3(d->rotate);
    o.vec3(d->scale);
    o.mat(d->matrix);
    o.mat(d->world);
    if (const Model3D* m = n->graphics_data) model(o, *m);
    for (int i = 0; i < n->child_count; ++i) node(o, n->children[i]);
  }

  void model(Bytes& o, const Model3D& m) {
    o.i32(m.displayMode), o.i32(m.facadeKind);
    o.u32(m.flags);
    o.i32(0);  // reference count: the reader's nodes count it
    o.i32(m.polygonCount), o.i32(m.vertexCount), o.i32(m.normalCount), o.i32(m.morph ? m.morphCount : 0);
    o.i32(0);  // point lights are not part of the format
    o.f32(m.morphWeight), o.f32(m.scrollU), o.f32(m.scrollV);
    o.u32(m.scrollStamp);
    o.ptr(m.polygons), o.ptr(m.vertices), o.ptr(m.normals), o.u32(0), o.ptr(m.morph);
    o.vec3(m.center);
    o.f32(m.radius);
    o.i32(0);  // cached polygon
    for (int i = 0; i < m.vertexCount; ++i) o.vec3(m.vertices[i]);
    for (int i = 0; i < m.normalCount; ++i) o.vec3(m.normals[i]);
    for (int i = 0; m.morph && i < m.morphCount; ++i) o.vec3(m.morph[i]);
    for (int i = 0; i < m.polygonCount; ++i) {
      const ModelPolygon& p = m.polygons[i];
      o.u32(p.word);
      o.i32(p.priority);
      o.ptr(p.vertices), o.ptr(p.normals), o.ptr(p.texCoords), o.ptr(p.colors);
      o.u32(0);  // lighting cache
      o.u32(materialIndex(p.material));
      o.u8(p.zone.count);
      o.bytes(p.zone.ids, 3);
    }
    for (int i = 0; i < m.polygonCount; ++i) {
      const ModelPolygon& p = m.polygons[i];
      const int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
      for (int c = 0; c < n; ++c) o.i32(p.vertices[c]);
      if ((p.word & QPOLY_NORMALS) && p.normals)
        for (int c = 0; c < n; ++c) o.i32(p.normals[c]);
      if (p.texCoords)
        for (int c = 0; c < n; ++c) o.f32(p.texCoords[c].x), o.f32(p.texCoords[c].y);
      if (p.colors)
        for (int c = 0; c < n; ++c) o.vec3(p.colors[c]);
    }
  }

  std::vector<const Material*> materials_;
};

// Writes the library holding the trees (each under its root's name); 1, or 0 (with a
// message on stderr) when the file cannot be written.
inline int write(const char* path, const std::vector<const gw_node*>& roots) {
  Writer w;
  for (const gw_node* root : roots) w.collect(root);
  std::vector<std::vector<uint8_t>> trees;
  for (const gw_node* root : roots) trees.push_back(w.tree(root));
  const std::vector<uint8_t> materials = w.materials();
  Bytes version, format;
  version.u32(27);
  format.u32(1);
  CQArchive a;
  int ok = a.Create(path);
  ok = ok && a.AddEntry("version", version.b.data(), 4) && a.AddEntry("format", format.b.data(), 4) &&
       a.AddEntry("materials", materials.data(), static_cast<uint32_t>(materials.size()));
  for (size_t i = 0; ok && i < roots.size(); ++i)
    ok = a.AddEntry(roots[i]->description, trees[i].data(), static_cast<uint32_t>(trees[i].size()));
  ok = a.Close() && ok;
  if (!ok) std::fprintf(stderr, "cannot write the node tree library %s\n", path);
  return ok ? 1 : 0;
}

}  // namespace nodetree
