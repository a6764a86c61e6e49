// Least stand-in for the chassis skins: each skin is a name and an ordered list of texture
// names (with alternates), the "damage" skin kept apart. Binding textures to models and
// stamping damage marks come with the full skin code, which replaces this.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct CMechSkinTexture {
  std::string name;       // empty: a placeholder entry
  std::string alternate;  // the name itself when none was given
  bool hasName = false;
};

class CMechSkin {
 public:
  CMechSkin(const char* name, int capacity);
  void AddTexture(const char* name, const char* alternate);
  // A skin named name whose texture names (and distinct alternates) get the suffix; null
  // when this skin has no textures.
  CMechSkin* Derive(const char* name, const char* suffix) const;
  const std::string& GetName() const { return name_; }
  int GetCount() const { return int(textures_.size()); }
  const CMechSkinTexture& GetTexture(int i) const { return textures_[size_t(i)]; }

 private:
  std::string name_;
  std::vector<CMechSkinTexture> textures_;
};

class CMechSkinList {
 public:
  explicit CMechSkinList(int capacity);
  // Takes the skin; "damage" becomes the damage skin. False (and the skin deleted) for a null
  // skin or one without a name.
  bool Add(CMechSkin* skin);
  CMechSkin* Find(const char* name) const;  // exact; never the damage skin
  int GetCount() const { return int(skins_.size()); }
  CMechSkin* GetSkin(int i) const { return (i >= 0 && i < GetCount()) ? skins_[size_t(i)].get() : nullptr; }
  CMechSkin* GetDamageSkin() const { return damage_.get(); }

 private:
  std::vector<std::unique_ptr<CMechSkin>> skins_;
  std::unique_ptr<CMechSkin> damage_;
};
