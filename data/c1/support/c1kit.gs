# The pieces every sample world shares, sourced by its scene after its own land: the
# lancemate menu's command-target marker, the model trees of the tank, the armoured carrier, the
# supply truck and the mobile field base, the weapon models, the effect templates and the tree
# the chassis' death animations load on. Its nodes join the world node "world1".

# The lancemate order menu's command-target marker: a yellow diamond standing on a picked
# point, hidden until the menu shows it there.
MatlNew
MatlFaceColor 255 230 40
ModelNew cmd_target.flt
ModelPolygonBegin
ModelPolygonVertex 0 2 0
ModelPolygonVertex 3 7 0
ModelPolygonVertex 0 12 0
ModelPolygonVertex -3 7 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 0 2 0
ModelPolygonVertex 0 7 3
ModelPolygonVertex 0 12 0
ModelPolygonVertex 0 7 -3
ModelPolygonEnd
Object3DSetShowBackFace 1
NodeSetActive 0
FindNode world1
AddChild cmd_target.flt

# The sample tank's model tree, which every vehicle of type "tank" copies (the tree itself
# stays out of the world): hull, turret and gun with its firepoints, four supports, twelve
# collision probes (front, rear, right and left), the shadow, both tracks and the hidden wreck
# that its destroy animation shows in their place. The parts' models
# (the armoured carrier's and the supply truck's with them) are made by tools/propData.
source support\c1tank.gs
NewObject3D tank
FindNode body
Object3DTranslate 0 0 0
FindNode tank
AddChild body
FindNode turret
Object3DTranslate 0 1.3 0.3
FindNode tank
AddChild turret
FindNode gun
Object3DTranslate 0 0.35 -0.9
FindNode turret
AddChild gun
FindNode rtracks
Object3DTranslate 1.55 0 0
FindNode tank
AddChild rtracks
FindNode ltracks
Object3DTranslate -1.55 0 0
FindNode tank
AddChild ltracks
FindNode tank
AddChild tank_wreck
NewObject3D fpnt_c
Object3DTranslate 0 0 -2.4
FindNode gun
AddChild fpnt_c
NewObject3D fpnt_l
Object3DTranslate -0.1 0 -2.4
FindNode gun
AddChild fpnt_l
NewObject3D fpnt_r
Object3DTranslate 0.1 0 -2.4
FindNode gun
AddChild fpnt_r
NewObject3D shadow
Object3DTranslate 0 0.05 0
FindNode tank
AddChild shadow
NewObject3D support00
Object3DTranslate -1.5 0 -2.4
FindNode tank
AddChild support00
NewObject3D support01
Object3DTranslate 1.5 0 -2.4
FindNode tank
AddChild support01
NewObject3D support02
Object3DTranslate 1.5 0 2.4
FindNode tank
AddChild support02
NewObject3D support03
Object3DTranslate -1.5 0 2.4
FindNode tank
AddChild support03
NewObject3D collide00
Object3DTranslate -1 1 -3
FindNode tank
AddChild collide00
NewObject3D collide01
Object3DTranslate 0 1 -3
FindNode tank
AddChild collide01
NewObject3D collide02
Object3DTranslate 1 1 -3
FindNode tank
AddChild collide02
NewObject3D collide06
Object3DTranslate -1 1 3
FindNode tank
AddChild collide06
NewObject3D collide07
Object3DTranslate 0 1 3
FindNode tank
AddChild collide07
NewObject3D collide08
Object3DTranslate 1 1 3
FindNode tank
AddChild collide08
NewObject3D collide03
Object3DTranslate 1.8 1 -2
FindNode tank
AddChild collide03
NewObject3D collide04
Object3DTranslate 1.8 1 0
FindNode tank
AddChild collide04
NewObject3D collide05
Object3DTranslate 1.8 1 2
FindNode tank
AddChild collide05
NewObject3D collide09
Object3DTranslate -1.8 1 -2
FindNode tank
AddChild collide09
NewObject3D collide10
Object3DTranslate -1.8 1 0
FindNode tank
AddChild collide10
NewObject3D collide11
Object3DTranslate -1.8 1 2
FindNode tank
AddChild collide11

# The armoured personnel carrier's tree, which every vehicle of type "apc" copies (the tree
# itself stays out of the world): the hull with its hatches and cupola, the eight wheels, the
# shadow, four supports under the outer wheels, twelve collision probes (front, right, rear
# and left) round the hull and the hidden wreck.
NewObject3D apc
FindNode apc_hull
Object3DTranslate 0 0 0
FindNode apc
AddChild apc_hull
FindNode apc_wheels
Object3DTranslate 0 0 0
FindNode apc
AddChild apc_wheels
FindNode apc
AddChild apc_wreck
NewObject3D shadow
Object3DTranslate 0 0.05 0
FindNode apc
AddChild shadow
NewObject3D support00
Object3DTranslate -1.3 0 -2.5
FindNode apc
AddChild support00
NewObject3D support01
Object3DTranslate 1.3 0 -2.5
FindNode apc
AddChild support01
NewObject3D support02
Object3DTranslate 1.3 0 2.5
FindNode apc
AddChild support02
NewObject3D support03
Object3DTranslate -1.3 0 2.5
FindNode apc
AddChild support03
NewObject3D collide00
Object3DTranslate -1 1 -4
FindNode apc
AddChild collide00
NewObject3D collide01
Object3DTranslate 0 1 -4
FindNode apc
AddChild collide01
NewObject3D collide02
Object3DTranslate 1 1 -4
FindNode apc
AddChild collide02
NewObject3D collide03
Object3DTranslate 1.8 1 -2.5
FindNode apc
AddChild collide03
NewObject3D collide04
Object3DTranslate 1.8 1 0
FindNode apc
AddChild collide04
NewObject3D collide05
Object3DTranslate 1.8 1 2.5
FindNode apc
AddChild collide05
NewObject3D collide06
Object3DTranslate -1 1 3.9
FindNode apc
AddChild collide06
NewObject3D collide07
Object3DTranslate 0 1 3.9
FindNode apc
AddChild collide07
NewObject3D collide08
Object3DTranslate 1 1 3.9
FindNode apc
AddChild collide08
NewObject3D collide09
Object3DTranslate -1.8 1 -2.5
FindNode apc
AddChild collide09
NewObject3D collide10
Object3DTranslate -1.8 1 0
FindNode apc
AddChild collide10
NewObject3D collide11
Object3DTranslate -1.8 1 2.5
FindNode apc
AddChild collide11

# The supply truck's tree, which every vehicle of type "truck" copies: the cab, the covered
# cargo bed, the six wheels, the hidden wreck, the shadow, four supports under the front and
# rearmost wheels and twelve collision probes round the truck.
NewObject3D truck
FindNode truck_cab
Object3DTranslate 0 0 0
FindNode truck
AddChild truck_cab
FindNode truck_bed
Object3DTranslate 0 0 0
FindNode truck
AddChild truck_bed
FindNode truck_wheels
Object3DTranslate 0 0 0
FindNode truck
AddChild truck_wheels
FindNode truck
AddChild truck_wreck
NewObject3D shadow
Object3DTranslate 0 0.05 0
FindNode truck
AddChild shadow
NewObject3D support00
Object3DTranslate -1.0 0 -3.2
FindNode truck
AddChild support00
NewObject3D support01
Object3DTranslate 1.0 0 -3.2
FindNode truck
AddChild support01
NewObject3D support02
Object3DTranslate 1.0 0 3.1
FindNode truck
AddChild support02
NewObject3D support03
Object3DTranslate -1.0 0 3.1
FindNode truck
AddChild support03
NewObject3D collide00
Object3DTranslate -1 1 -4.6
FindNode truck
AddChild collide00
NewObject3D collide01
Object3DTranslate 0 1 -4.6
FindNode truck
AddChild collide01
NewObject3D collide02
Object3DTranslate 1 1 -4.6
FindNode truck
AddChild collide02
NewObject3D collide03
Object3DTranslate 1.6 1 -3
FindNode truck
AddChild collide03
NewObject3D collide04
Object3DTranslate 1.6 1 0.5
FindNode truck
AddChild collide04
NewObject3D collide05
Object3DTranslate 1.6 1 3
FindNode truck
AddChild collide05
NewObject3D collide06
Object3DTranslate -1 1 4.4
FindNode truck
AddChild collide06
NewObject3D collide07
Object3DTranslate 0 1 4.4
FindNode truck
AddChild collide07
NewObject3D collide08
Object3DTranslate 1 1 4.4
FindNode truck
AddChild collide08
NewObject3D collide09
Object3DTranslate -1.6 1 -3
FindNode truck
AddChild collide09
NewObject3D collide10
Object3DTranslate -1.6 1 0.5
FindNode truck
AddChild collide10
NewObject3D collide11
Object3DTranslate -1.6 1 3
FindNode truck
AddChild collide11

# The mobile field base's tree "mobilehq", which each field base of a mission copies (the tree
# itself stays out of the world): a tracked carrier with its service arms and roof covers, made
# by tools/propData.
source support\c1mfb.gs

# Weapon models (weapons.qrd names them in FLYOUT (MODEL ...)), under a holder that is never
# drawn itself: a beam one unit long that each beam stretches to its length, a cannon shell's
# tracer and a missile, all reaching from their origin along -z, the way shots fly. Unlit, so
# that they glow in their own colours. The beam narrows from 0.4 at the gun to 0.06 where it
# ends: a beam that ends on the viewer's own mech, a metre or two from the eye, reads as a beam
# coming at him, not as a wedge filling a third of the view.
NewObject3D weapon_models
NodeSetActive 0
FindNode world1
AddChild weapon_models
MatlNew
MatlFaceColor 255 40 30
ModelNew beam_red
ModelPolygonBegin
ModelPolygonVertex -0.2 -0.2 0
ModelPolygonVertex 0.2 -0.2 0
ModelPolygonVertex 0.2 0.2 0
ModelPolygonVertex -0.2 0.2 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.03 0.03 -1
ModelPolygonVertex 0.03 0.03 -1
ModelPolygonVertex 0.03 -0.03 -1
ModelPolygonVertex -0.03 -0.03 -1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.2 -0.2 0
ModelPolygonVertex -0.03 -0.03 -1
ModelPolygonVertex 0.03 -0.03 -1
ModelPolygonVertex 0.2 -0.2 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.2 0.2 0
ModelPolygonVertex 0.2 0.2 0
ModelPolygonVertex 0.03 0.03 -1
ModelPolygonVertex -0.03 0.03 -1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.2 -0.2 0
ModelPolygonVertex -0.2 0.2 0
ModelPolygonVertex -0.03 0.03 -1
ModelPolygonVertex -0.03 -0.03 -1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 0.2 -0.2 0
ModelPolygonVertex 0.03 -0.03 -1
ModelPolygonVertex 0.03 0.03 -1
ModelPolygonVertex 0.2 0.2 0
ModelPolygonEnd
Object3DSetShowBackFace 1
NodeSetLighting 0
FindNode weapon_models
AddChild beam_red
MatlNew
MatlFaceColor 255 220 90
ModelNew tracer
ModelPolygonBegin
ModelPolygonVertex -0.25 -0.25 0
ModelPolygonVertex 0.25 -0.25 0
ModelPolygonVertex 0.25 0.25 0
ModelPolygonVertex -0.25 0.25 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.25 0.25 -7
ModelPolygonVertex 0.25 0.25 -7
ModelPolygonVertex 0.25 -0.25 -7
ModelPolygonVertex -0.25 -0.25 -7
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.25 -0.25 0
ModelPolygonVertex -0.25 -0.25 -7
ModelPolygonVertex 0.25 -0.25 -7
ModelPolygonVertex 0.25 -0.25 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.25 0.25 0
ModelPolygonVertex 0.25 0.25 0
ModelPolygonVertex 0.25 0.25 -7
ModelPolygonVertex -0.25 0.25 -7
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.25 -0.25 0
ModelPolygonVertex -0.25 0.25 0
ModelPolygonVertex -0.25 0.25 -7
ModelPolygonVertex -0.25 -0.25 -7
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 0.25 -0.25 0
ModelPolygonVertex 0.25 -0.25 -7
ModelPolygonVertex 0.25 0.25 -7
ModelPolygonVertex 0.25 0.25 0
ModelPolygonEnd
Object3DSetShowBackFace 1
NodeSetLighting 0
FindNode weapon_models
AddChild tracer
MatlNew
MatlFaceColor 235 235 225
ModelNew missile
ModelPolygonBegin
ModelPolygonVertex -0.35 -0.35 0
ModelPolygonVertex 0.35 -0.35 0
ModelPolygonVertex 0.35 0.35 0
ModelPolygonVertex -0.35 0.35 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.35 0.35 -2.5
ModelPolygonVertex 0.35 0.35 -2.5
ModelPolygonVertex 0.35 -0.35 -2.5
ModelPolygonVertex -0.35 -0.35 -2.5
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.35 -0.35 0
ModelPolygonVertex -0.35 -0.35 -2.5
ModelPolygonVertex 0.35 -0.35 -2.5
ModelPolygonVertex 0.35 -0.35 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.35 0.35 0
ModelPolygonVertex 0.35 0.35 0
ModelPolygonVertex 0.35 0.35 -2.5
ModelPolygonVertex -0.35 0.35 -2.5
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.35 -0.35 0
ModelPolygonVertex -0.35 0.35 0
ModelPolygonVertex -0.35 0.35 -2.5
ModelPolygonVertex -0.35 -0.35 -2.5
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 0.35 -0.35 0
ModelPolygonVertex 0.35 -0.35 -2.5
ModelPolygonVertex 0.35 0.35 -2.5
ModelPolygonVertex 0.35 0.35 0
ModelPolygonEnd
Object3DSetShowBackFace 1
NodeSetLighting 0
FindNode weapon_models
AddChild missile

# Effect templates (effects.qrd names them): squares that the effect table turns into facades
# cycling its textures, never shown themselves. Sparks are small; the fireball of an explosion
# grows to the size of a mech's torso. Their materials are textured (the texture entries are
# added here, loaded with the effect table), so that the squares keep their texture
# coordinates.
TextureAdd spark_1
TextureAdd blast_1
MatlNew
MatlTexture spark_1
MatlFaceColor 255 230 150
ModelNew spark_fx
ModelPolygonBegin
ModelPolygonVertex -0.4 -0.4 0
ModelPolygonUV 0 1
ModelPolygonVertex 0.4 -0.4 0
ModelPolygonUV 1 1
ModelPolygonVertex 0.4 0.4 0
ModelPolygonUV 1 0
ModelPolygonVertex -0.4 0.4 0
ModelPolygonUV 0 0
ModelPolygonEnd
Object3DSetShowBackFace 1
NodeSetLighting 0
NodeSetActive 0
FindNode world1
AddChild spark_fx
MatlNew
MatlTexture blast_1
MatlFaceColor 255 150 40
ModelNew blast_fx
ModelPolygonBegin
ModelPolygonVertex -1.2 -1.2 0
ModelPolygonUV 0 1
ModelPolygonVertex 1.2 -1.2 0
ModelPolygonUV 1 1
ModelPolygonVertex 1.2 1.2 0
ModelPolygonUV 1 0
ModelPolygonVertex -1.2 1.2 0
ModelPolygonUV 0 0
ModelPolygonEnd
Object3DSetShowBackFace 1
NodeSetLighting 0
NodeSetActive 0
FindNode world1
AddChild blast_fx

# The tree the chassis' death animations are bound to while the world's animations load (the
# mechs come later): a node "mech_death" with a "torso" below it, kept out of the world. A mech's
# death starts its animation on the mech's own tree, where "torso" is the mech's torso.
NewObject3D mech_death
NewObject3D torso
FindNode mech_death
AddChild torso
