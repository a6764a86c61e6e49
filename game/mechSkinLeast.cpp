/*
 * Builds skins as ordered texture lists and keeps them in a list that owns them. A derived skin is
 * a new object that the caller must hand to a list or delete.
 */
#include "mechSkinLeast.h"

#include <cstring>

CMechSkin::CMechSkin(const char* name, int capacity) : name_(name ? name : "") {
  if (capacity > 0 && capacity < 4096) textures_.reserve(size_t(capacity));
}

void CMechSkin::AddTexture(const char* name, const char* alternate) {
  CMechSkinTexture t;
  t.hasName = name != nullptr;
  t.name = name ? name : "";
  t.alternate = alternate ? alternate : t.name;
  textures_.push_back(std::move(t));
}

CMechSkin* CMechSkin::Derive(const char* name, const char* suffix) const {
  if (textures_.empty()) return nullptr;
  const std::string s = suffix ? suffix : "";
  auto* skin = new CMechSkin(name, GetCount());
  for (const CMechSkinTexture& t : textures_) {
    // Composed names keep at most 63 characters.
    const std::string n = (t.name + s).substr(0, 63);
    // A null alternate lets AddTexture fall back to the suffixed name, so only distinct alternates
    // are composed separately.
    if (t.alternate != t.name) {
      const std::string a = (t.alternate + s).substr(0, 63);
      skin->AddTexture(n.c_str(), a.c_str());
    } else {
      skin->AddTexture(n.c_str(), nullptr);
    }
  }
  return skin;
}

CMechSkinList::CMechSkinList(int capacity) {
  if (capacity > 0 && capacity < 4096) skins_.reserve(size_t(capacity));
}

bool CMechSkinList::Add(CMechSkin* skin) {
  // Ownership is taken before the checks, so a rejected skin is deleted on return. A second
  // "damage" skin replaces and frees the first.
  std::unique_ptr<CMechSkin> owned(skin);
  if (!skin || skin->GetName().empty()) return false;
  if (skin->GetName() == "damage")
    damage_ = std::move(owned);
  else
    skins_.push_back(std::move(owned));
  return true;
}

CMechSkin* CMechSkinList::Find(const char* name) const {
  if (!name) return nullptr;
  for (const auto& s : skins_)
    if (s->GetName() == name) return s.get();
  return nullptr;
}
