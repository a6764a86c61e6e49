// Chassis skins and damage textures.
//
// A skin is a named, ordered set of textures that stands in for the textures of the chassis
// model; positions matter, since position j of every skin of a chassis paints the same part.
// The skin named "damage" holds the underskins that show through battle damage. Each mech
// wears its own instance of a skin: with skin damage on, the textures that have an underskin
// partner are private copies, so a hit marks this mech's texture alone; with it off, all mechs
// of a skin share its textures and use the alternate textures the definition names.
//
// - mechSkin.*: reference-counted CMechSkinTexture, CMechSkin (derive with names cut to 63
//   characters, find, bind and remap model trees), CMechSkinList (the damage skin linked by size on
//   first use, instances with private copies when skin damage is on, StampDamage cutting a hole
//   stamp through gModCookie and re-uploading a device texture). The "takes damage marks" flag is
//   the material's owns-texture bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMech;
struct gw_node;
struct gw_di_hit;
struct Image;
struct TextureEntry;

class CMechSkinTexture {
 public:
  // Either name may be null; the alternate is the name itself when none is given.
  CMechSkinTexture(const char* name, const char* alternate);
  CMechSkinTexture(const CMechSkinTexture&) = delete;
  CMechSkinTexture& operator=(const CMechSkinTexture&) = delete;
  // A private copy: the names and the underskin link, no image yet, owning what it loads.
  static CMechSkinTexture* Copy(const CMechSkinTexture* source);

  // One reference less; true when that was the last and the texture is gone.
  bool Release();
  void AddRef() { ++refCount; }
  // Binds the image: from the image library (directory 0) or the texture directory (1),
  // shared or as an entry of its own. True when an image is bound.
  bool Load(int directory, bool shared);
  // Frees an owned image.
  void Unload();
  // Links the underskin texture at the same position of the damage skin, when it is loaded
  // and of this texture's size.
  void LinkDamage(CMechSkinTexture* underskin);
  // The image's pixels: the library image, or the directory entry's image.
  Image* GetImage() const;
  TextureEntry* GetEntry() const { return fromLibrary ? nullptr : static_cast<TextureEntry*>(image); }
  bool HasAlternate() const { return alternate != name; }

  void* image = nullptr;
  uint8_t fromLibrary = 0;
  char* name = nullptr;
  char* alternate = nullptr;  // == name when none was given
  CMechSkinTexture* damageLink = nullptr;
  uint8_t ownsImage = 0;
  int32_t refCount = 1;

 private:
  ~CMechSkinTexture();
};

class CMechSkin {
 public:
  enum { kNameMax = 63 };
  CMechSkin(const char* name, int capacity);
  ~CMechSkin();
  CMechSkin(const CMechSkin&) = delete;
  CMechSkin& operator=(const CMechSkin&) = delete;

  void AddTexture(const char* name, const char* alternate);
  // A private copy of t (copy set), or t itself with one more reference.
  void AddTextureRef(CMechSkinTexture* t, bool copy);
  bool Load(int directory, bool shared);
  void Unload();
  // Unloads, releases every texture and forgets the name.
  void Clear();
  // A skin whose texture names (and distinct alternates) get the suffix, each cut to 63
  // characters with a report; null when this skin has no textures.
  CMechSkin* Derive(const char* name, const char* suffix) const;
  CMechSkinTexture* FindTexture(const char* name, bool useAlternate) const;
  int IndexOf(const CMechSkinTexture* t) const;
  // The texture bound to that directory entry; library images never match.
  CMechSkinTexture* FindByEntry(const TextureEntry* entry) const;
  // Adopts the model's own textures (skin 0 at chassis set-up); false for a null node.
  bool BindTree(gw_node* node);
  // Makes a tree that wears this skin wear another; true.
  bool RemapTree(gw_node* node, CMechSkin* other);

  const char* GetName() const { return name_ ? name_ : ""; }
  int GetCount() const { return int(textures_.size()); }
  CMechSkinTexture* GetTexture(int i) const { return i >= 0 && i < GetCount() ? textures_[size_t(i)] : nullptr; }
  bool IsLoaded() const { return loaded_ != 0; }

 private:
  char* name_ = nullptr;
  std::vector<CMechSkinTexture*> textures_;
  uint8_t loaded_ = 0;
};

class CMechSkinList {
 public:
  explicit CMechSkinList(int capacity);
  ~CMechSkinList();
  CMechSkinList(const CMechSkinList&) = delete;
  CMechSkinList& operator=(const CMechSkinList&) = delete;

  // Takes the skin; "damage" becomes the damage skin. False (skin deleted) for a null skin or
  // one without a name.
  bool Add(CMechSkin* skin);
  CMechSkin* Find(const char* name) const;  // exact; never the damage skin
  // The damage skin, loaded and linked to every skin on first use; null with skin damage off.
  CMechSkin* GetDamageSet();
  void ApplyDefault(gw_node* model);
  // A mech's instance of skin s: shared textures, or private copies of those with an
  // underskin partner when skin damage is on. Null for a null skin or one without textures.
  static CMechSkin* MakeInstance(CMechSkin* s, CMechSkin* damage);
  CMechSkin* MakeTreeInstance(int i, gw_node* tree);
  // Switches both model trees from the current instance to a new instance of s; the old
  // instance is deleted. False (nothing changed) without a current instance or skin.
  bool ApplyToTrees(CMechSkin** current, gw_node* tree0, gw_node* tree1, CMechSkin* s);
  // The mech's two model trees switch from its current instance to a new instance of s; false
  // (nothing changed) without a current instance or skin.
  bool ApplyToMech(CMech* mech, CMechSkin* s);
  // Cuts a hole stamp into the instance's texture at the hit, showing its underskin.
  void StampDamage(CMechSkin* instance, const gw_di_hit* hit);

  int GetCount() const { return int(skins_.size()); }
  CMechSkin* GetSkin(int i) const { return i >= 0 && i < GetCount() ? skins_[size_t(i)] : nullptr; }
  CMechSkin* GetDamageSkin() const { return damage_; }

 private:
  std::vector<CMechSkin*> skins_;
  CMechSkin* damage_ = nullptr;
};

// The skin damage switch, set by world loading before any model is bound.
void SetSkinDamage(bool on);
