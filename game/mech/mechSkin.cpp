/*
 * Repaints chassis models by moving their materials from one skin's textures to those at the same
 * positions of another, and cuts holes into them where hits land. A list is filled first;
 * ApplyDefault then links the underskins and lets skin 0 adopt the model's textures,
 * MakeTreeInstance moves a tree from a listed skin to an instance, and ApplyToTrees moves it on to
 * the next one. Directory textures are loaded lazily while trees are bound or remapped.
 * StampDamage finds its way back from the hit material to the instance's texture by comparing
 * entry pointers. The skin damage switch and the hole stamps are shared by all lists.
 */
#include "mech/mechSkin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mech/mech.h"
#include "mech/mechHoleStamps.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qVideo.h"

// Filled by the first list built with skin damage on and released with the last living list. Names
// that fail to load are skipped, so it can hold fewer than eight images.
std::vector<Image*> gMechHoleStamps;

namespace {

// Must be set before the lists are built: turned on later, it finds no stamps loaded and
// StampDamage returns without marking anything.
bool gSkinDamage = false;
int gLiveLists = 0;

const char* const kHoleNames[8] = {"hole_8x8",   "hole_8x8a",   "hole_8x8b",   "hole_8x8c",
                                   "hole_16x16", "hole_16x16a", "hole_16x16b", "hole_16x16c"};

// The copy comes from strdup, so it is given back with std::free, not delete.
char* copyOf(const char* s) { return s ? strdup(s) : nullptr; }

// name + suffix, cut to the longest name a skin texture keeps.
std::string composed(const char* name, const char* suffix) {
  std::string s = std::string(name ? name : "") + (suffix ? suffix : "");
  // A name of 60 characters with a suffix of 5 makes 65 and loses its last 2.
  if (s.size() > CMechSkin::kNameMax) {
    Q_REPORT(QERR_WARNING, "Skin texture name %s cut to %d characters", s.c_str(), int(CMechSkin::kNameMax));
    s.resize(CMechSkin::kNameMax);
  }
  return s;
}

// Visits polygons, not distinct materials: a material used by ten polygons reaches fn ten times,
// so fn must tolerate repeats.
template <class Fn>
void forEachMaterial(gw_node* node, Fn fn) {
  Model3D* model = nullptr;
  if (gwNodeGetModel(node, &model) == Q_OK && model)
    for (int32_t p = 0; p < model->polygonCount; ++p)
      if (Material* m = model->polygons[p].material) fn(m);
}

}  // namespace

void SetSkinDamage(bool on) { gSkinDamage = on; }

// ---- textures -------------------------------------------------------------------------------

CMechSkinTexture::CMechSkinTexture(const char* n, const char* alt) {
  name = copyOf(n);
  // Without an alternate both pointers share one string. HasAlternate compares the pointers, not
  // the text, and the destructor relies on the same test to free the string once.
  alternate = alt ? copyOf(alt) : name;
}

CMechSkinTexture::~CMechSkinTexture() {
  Unload();
  if (alternate != name) std::free(alternate);
  std::free(name);
}

CMechSkinTexture* CMechSkinTexture::Copy(const CMechSkinTexture* source) {
  // Passing null rather than the aliased alternate keeps the copy's two pointers equal as well, so
  // HasAlternate answers the same for it.
  auto* t = new CMechSkinTexture(source->name, source->HasAlternate() ? source->alternate : nullptr);
  // A bare pointer without a reference: it is valid only as long as the damage skin lives.
  t->damageLink = source->damageLink;
  t->ownsImage = 1;
  return t;
}

bool CMechSkinTexture::Release() {
  // The count starts at 1 for the creator, and each AddRef needs one Release. After a true result
  // the pointer must not be used again.
  if (--refCount > 0) return false;
  delete this;
  return true;
}

bool CMechSkinTexture::Load(int directory, bool shared) {
  if (image) return true;
  if (!name) return false;
  if (std::strcmp(name, "kadr_d03_c") == 0) shared = true;
  // The shared path loads the alternate, which is the name itself when none was given.
  const char* n = shared ? alternate : name;
  if (directory == 0) {
    image = qImgLibraryGet(n);
    fromLibrary = 1;
    return image != nullptr;
  }
  fromLibrary = 0;
  // Only a shared load looks for an entry that already exists; otherwise a new one is added, so
  // that a stamp changes the pixels of one mech alone.
  TextureEntry* e = shared ? qImgFindTexture(n) : nullptr;
  if (!e) e = qImgAddAndLoadTexture(n, 3, 0);
  image = e;
  return e != nullptr;
}

void CMechSkinTexture::Unload() {
  // Textures that merely adopted a model's entry or were made by AddTexture have ownsImage 0 and
  // keep their image here; Copy sets the flag.
  if (!image || !ownsImage) return;
  if (fromLibrary)
    qImgLibraryRelease(static_cast<Image*>(image));
  else
    qImgReleaseTexture(static_cast<TextureEntry*>(image));
  image = nullptr;
}

Image* CMechSkinTexture::GetImage() const {
  if (!image) return nullptr;
  return fromLibrary ? static_cast<Image*>(image) : static_cast<TextureEntry*>(image)->image;
}

void CMechSkinTexture::LinkDamage(CMechSkinTexture* d) {
  if (!d || !d->name) return;
  Image* under = d->GetImage();
  if (!under) {
    Q_REPORT(QERR_WARNING, "Failed to link_damage to texture=%s: damage_underskin=%s (%s)", name ? name : "", d->name,
             "not-loaded");
    damageLink = nullptr;
    return;
  }
  const Image* own = GetImage();
  // Without an image of its own the texture cannot be measured yet, so the link is made unchecked.
  // Otherwise both sides must agree: a 256 x 256 skin with a 128 x 128 underskin ends up with no
  // link.
  if (!own || (own->width == under->width && own->height == under->height)) {
    damageLink = d;
    return;
  }
  Q_REPORT(QERR_WARNING, "Damage/Skin size error: skin(%d x %d), damage(%d x %d)", own->width, own->height,
           under->width, under->height);
  damageLink = nullptr;
}

// ---- skins ----------------------------------------------------------------------------------

CMechSkin::CMechSkin(const char* name, int capacity) : name_(copyOf(name)) {
  if (capacity > 0 && capacity < 4096) textures_.reserve(size_t(capacity));
}

CMechSkin::~CMechSkin() { Clear(); }

void CMechSkin::AddTexture(const char* name, const char* alternate) {
  textures_.push_back(new CMechSkinTexture(name, alternate));
}

void CMechSkin::AddTextureRef(CMechSkinTexture* t, bool copy) {
  if (!t) return;
  if (copy) {
    textures_.push_back(CMechSkinTexture::Copy(t));
  } else {
    t->AddRef();
    textures_.push_back(t);
  }
}

bool CMechSkin::Load(int directory, bool shared) {
  if (textures_.empty()) return false;
  // Single failures are not counted, since a placeholder without a name can never load. True means
  // only that the skin has textures.
  for (CMechSkinTexture* t : textures_) t->Load(directory, shared);
  loaded_ = 1;
  return true;
}

void CMechSkin::Unload() {
  if (!loaded_) return;
  for (CMechSkinTexture* t : textures_) t->Unload();
  loaded_ = 0;
}

void CMechSkin::Clear() {
  Unload();
  // Remapping loads an instance's textures one by one without setting loaded_, so Unload above may
  // skip them. Their images are freed by the texture's destructor once the last reference goes.
  for (CMechSkinTexture* t : textures_) t->Release();
  textures_.clear();
  std::free(name_);
  name_ = nullptr;
}

CMechSkin* CMechSkin::Derive(const char* name, const char* suffix) const {
  if (textures_.empty()) return nullptr;
  auto* skin = new CMechSkin(name, GetCount());
  for (const CMechSkinTexture* t : textures_) {
    // Skipping the placeholder would shift the later textures to other positions, and positions
    // are what links and remapping go by.
    if (!t->name) {
      skin->AddTexture(nullptr, nullptr);  // a placeholder stays one
      continue;
    }
    const std::string n = composed(t->name, suffix);
    if (t->HasAlternate())
      skin->AddTexture(n.c_str(), composed(t->alternate, suffix).c_str());
    else
      skin->AddTexture(n.c_str(), nullptr);
  }
  return skin;
}

CMechSkinTexture* CMechSkin::FindTexture(const char* name, bool useAlternate) const {
  if (!name) return nullptr;
  for (CMechSkinTexture* t : textures_) {
    const char* n = useAlternate ? t->alternate : t->name;
    if (n && std::strcmp(n, name) == 0) return t;
  }
  return nullptr;
}

int CMechSkin::IndexOf(const CMechSkinTexture* t) const {
  for (size_t i = 0; i < textures_.size(); ++i)
    if (textures_[i] == t) return int(i);
  // RemapTree passes this -1 straight to GetTexture, which turns it into null.
  return -1;
}

CMechSkinTexture* CMechSkin::FindByEntry(const TextureEntry* entry) const {
  // Textures not loaded yet have a null image, so a null entry would match the first of them.
  if (!entry) return nullptr;
  for (CMechSkinTexture* t : textures_)
    if (!t->fromLibrary && t->image == entry) return t;
  return nullptr;
}

bool CMechSkin::BindTree(gw_node* node) {
  if (!node) return false;
  const int soil = gModSoilIndex("mech");
  forEachMaterial(node, [&](Material* m) {
    m->soil = soil;
    if (!m->texture) return;
    CMechSkinTexture* t = FindTexture(m->texture->name, false);
    if (!t) return;
    if (!t->image) {
      // With damage on, or without an alternate, the texture adopts the model's entry without
      // owning it. Otherwise the alternate is loaded and the material is pointed at it.
      if (gSkinDamage || !t->HasAlternate()) {
        t->image = m->texture;
        t->fromLibrary = 0;
      } else {
        t->Load(1, true);
        m->texture = t->GetEntry();
      }
    }
    // Only materials that may take marks get texture coordinates from the hit tests.
    if (gSkinDamage && t->damageLink) gModMatlSetOwnsTexture(m, 1);
  });
  for (int32_t i = 0; i < node->child_count; ++i) BindTree(node->children[i]);
  return true;
}

// Called on the skin the tree wears now: a material whose texture has position 2 here gets
// position 2 of the other skin. Materials with no match, or beyond the other skin's end, keep
// their texture.
bool CMechSkin::RemapTree(gw_node* node, CMechSkin* other) {
  if (!node) return true;
  forEachMaterial(node, [&](Material* m) {
    if (!(m->flags & QMATL_TEXTURED) || !m->texture || !other) return;
    CMechSkinTexture* t = FindTexture(m->texture->name, false);
    // With skin damage off a material may carry the alternate texture, which the first search does
    // not know by name.
    if (!t) t = FindTexture(m->texture->name, true);
    CMechSkinTexture* n = other->GetTexture(IndexOf(t));
    if (!t || !n) return;
    if (!n->GetEntry()) n->Load(1, !gSkinDamage);
    m->texture = n->GetEntry();
  });
  for (int32_t i = 0; i < node->child_count; ++i) RemapTree(node->children[i], other);
  return true;
}

// ---- skin lists -----------------------------------------------------------------------------

CMechSkinList::CMechSkinList(int capacity) {
  if (capacity > 0 && capacity < 4096) skins_.reserve(size_t(capacity));
  if (gSkinDamage && gMechHoleStamps.empty())
    for (const char* n : kHoleNames)
      if (Image* image = qImgLibraryGet(n)) gMechHoleStamps.push_back(image);
  ++gLiveLists;
}

CMechSkinList::~CMechSkinList() {
  for (CMechSkin* s : skins_) delete s;
  delete damage_;
  if (--gLiveLists == 0) {
    for (Image* image : gMechHoleStamps) qImgLibraryRelease(image);
    gMechHoleStamps.clear();
  }
}

bool CMechSkinList::Add(CMechSkin* skin) {
  // The list owns the skin from the call on, even when it refuses it, so the caller must not
  // delete it afterwards.
  if (!skin || !skin->GetName()[0]) {
    delete skin;
    return false;
  }
  if (std::strcmp(skin->GetName(), "damage") == 0) {
    delete damage_;
    damage_ = skin;
  } else {
    skins_.push_back(skin);
  }
  return true;
}

CMechSkin* CMechSkinList::Find(const char* name) const {
  if (!name) return nullptr;
  for (CMechSkin* s : skins_)
    if (std::strcmp(s->GetName(), name) == 0) return s;
  return nullptr;
}

CMechSkin* CMechSkinList::GetDamageSet() {
  if (!damage_ || !gSkinDamage) return nullptr;
  // Loading and linking happen once, so skins must be added before the first call to get their
  // underskins. Positions past the end of the shorter skin stay unlinked.
  if (!damage_->IsLoaded()) {
    damage_->Load(0, false);
    for (CMechSkin* s : skins_)
      for (int j = 0; j < s->GetCount() && j < damage_->GetCount(); ++j)
        s->GetTexture(j)->LinkDamage(damage_->GetTexture(j));
  }
  return damage_;
}

void CMechSkinList::ApplyDefault(gw_node* model) {
  // Must come before BindTree, which marks materials as taking damage only when their texture
  // already has its damageLink.
  GetDamageSet();
  if (!skins_.empty()) skins_[0]->BindTree(model);
}

CMechSkin* CMechSkinList::MakeInstance(CMechSkin* s, CMechSkin* damage) {
  if (!s || s->GetCount() == 0) return nullptr;
  auto* instance = new CMechSkin(s->GetName(), s->GetCount());
  for (int i = 0; i < s->GetCount(); ++i) {
    const CMechSkinTexture* d = damage ? damage->GetTexture(i) : nullptr;
    // With damage on, a skin of five textures and a damage skin of three whose second is a
    // placeholder give copies at positions 0 and 2 and shared textures at 1, 3 and 4.
    instance->AddTextureRef(s->GetTexture(i), gSkinDamage && d && d->name);
  }
  return instance;
}

CMechSkin* CMechSkinList::MakeTreeInstance(int i, gw_node* tree) {
  CMechSkin* s = GetSkin(i);
  if (!s) return nullptr;
  CMechSkin* instance = MakeInstance(s, GetDamageSet());
  // The tree must still wear s, because the lookup goes by the texture names of s. The caller owns
  // the instance returned.
  if (instance) s->RemapTree(tree, instance);
  return instance;
}

bool CMechSkinList::ApplyToTrees(CMechSkin** current, gw_node* tree0, gw_node* tree1, CMechSkin* s) {
  if (!current || !*current || !s) return false;
  CMechSkin* n = MakeInstance(s, GetDamageSet());
  if (!n) return false;
  (*current)->RemapTree(tree0, n);
  (*current)->RemapTree(tree1, n);
  // Deleted only after both trees have moved: their lookup needs the old names, and the old
  // instance releases its private entries as it goes.
  delete *current;
  *current = n;
  return true;
}

bool CMechSkinList::ApplyToMech(CMech* mech, CMechSkin* s) {
  return mech && ApplyToTrees(&mech->currentSkin, mech->modelTrees[0], mech->modelTrees[1], s);
}

void CMechSkinList::StampDamage(CMechSkin* instance, const gw_di_hit* hit) {
  if (!instance || !hit || !GetDamageSet() || gMechHoleStamps.empty()) return;
  const Material* m = hit->material;
  if (!m) return;
  CMechSkinTexture* t = instance->FindByEntry(m->texture);
  if (!t) return;
  CMechSkinTexture* link = t->damageLink;
  if (!link || !link->GetImage()) return;
  // With eight stamps a rand() of 10000 gives 10000 * 7 / 32767 = 2.1, so stamp 2. Where rand()
  // exceeds 32767 the min below holds the index to the last stamp.
  const size_t stamp = size_t(double(std::rand()) * double(gMechHoleStamps.size() - 1) / 32767.0);
  TextureEntry* entry = t->GetEntry();
  if (!gModCookie(entry, link->GetImage(), gMechHoleStamps[std::min(stamp, gMechHoleStamps.size() - 1)], nullptr))
    return;
  // The hole was cut into the image in memory; a texture already on the device needs the new
  // pixels sent again.
  if (entry->texture && qVidDriver.UpdateTexture) qVidDriver.UpdateTexture(entry->texture, entry->image);
}
