# The scene of the sample mission kind "c1": a valley among hills under a sun, the
# mission camera "camera1" in the window "window1" of the display "display".
NewWorld world1
WorldOrigin -512 512
WorldExtents 1024 -1024
WorldPartition 512 -512
WorldSetFogColor 0.6 0.65 0.7
WorldSetFogRange 300 1000
WorldSetFogState linear

NewDisplay display
DisplayResolution 640 480
# No sky model covers the frame: it is cleared to the fog's colour, into which the far ground
# fades.
DisplaySetClearColor 0.6 0.65 0.7
NewWindow window1
WindowResolution 640 480
FindNode display
AddChild window1
NewCamera camera1
CameraSetWorld world1
CameraSetWindow window1
CameraSetFOV 68 52
CameraSetNearFarClip 1 1500
CameraSetTranslate 0 60 300

LightNew sunlight
LightSetDirectedSource
LightSetOrientation -45 30 0
LightSetDiffuse 0.8
LightSetAmbient 0.3
FindNode world1
WorldAddLight sunlight

# The ground: level in the middle, hills around it and cliffs at the world's edge, made by
# tools/terrainData.
source support\c1ground.gs

# The base round the valley, its road, the radio tower of the secondary objective ("tower1")
# and the woods and boulders on the hills, made by tools/propData.
source support\c1base.gs

# A door frame beside the road whose door slides open and shut for ever ("door_slide"); the
# animation sets the valve "door_frame" to 1 as the door opens and to 0 as it shuts.
MatlNew
MatlFaceColor 140 140 135
ModelNew door_frame
ModelPolygonBegin
ModelPolygonVertex -1.5 0 1.5
ModelPolygonVertex 1.5 0 1.5
ModelPolygonVertex 1.5 26 1.5
ModelPolygonVertex -1.5 26 1.5
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 1.5 0 -1.5
ModelPolygonVertex -1.5 0 -1.5
ModelPolygonVertex -1.5 26 -1.5
ModelPolygonVertex 1.5 26 -1.5
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -1.5 0 -1.5
ModelPolygonVertex -1.5 0 1.5
ModelPolygonVertex -1.5 26 1.5
ModelPolygonVertex -1.5 26 -1.5
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 1.5 0 1.5
ModelPolygonVertex 1.5 0 -1.5
ModelPolygonVertex 1.5 26 -1.5
ModelPolygonVertex 1.5 26 1.5
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -1.5 26 1.5
ModelPolygonVertex 1.5 26 1.5
ModelPolygonVertex 1.5 26 -1.5
ModelPolygonVertex -1.5 26 -1.5
ModelPolygonEnd
Object3DSetShowBackFace 1
Object3DTranslate 80 0 -120
FindNode world1
AddChild door_frame
MatlNew
MatlFaceColor 95 100 108
ModelNew door
ModelPolygonBegin
ModelPolygonVertex -6 0 1
ModelPolygonVertex 6 0 1
ModelPolygonVertex 6 22 1
ModelPolygonVertex -6 22 1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 6 0 -1
ModelPolygonVertex -6 0 -1
ModelPolygonVertex -6 22 -1
ModelPolygonVertex 6 22 -1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -6 0 -1
ModelPolygonVertex -6 0 1
ModelPolygonVertex -6 22 1
ModelPolygonVertex -6 22 -1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 6 0 1
ModelPolygonVertex 6 0 -1
ModelPolygonVertex 6 22 -1
ModelPolygonVertex 6 22 1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -6 22 1
ModelPolygonVertex 6 22 1
ModelPolygonVertex 6 22 -1
ModelPolygonVertex -6 22 -1
ModelPolygonEnd
Object3DSetShowBackFace 1
Object3DTranslate 8 0 0
FindNode door_frame
AddChild door
# The boundaries the AI keeps to in mission 1: the base area it stays inside (blue) and the
# pond west of the start it stays out of (red). Their node is switched off, never drawn: the
# game makes boundary nets of the polygons when the world loads and deletes the node.
MatlNew
MatlFaceColor 0 0 255
ModelNew inoutm1_area
ModelPolygonBegin
ModelPolygonVertex -450 0 -480
ModelPolygonVertex -450 0 460
ModelPolygonVertex 450 0 460
ModelPolygonVertex 450 0 -480
ModelPolygonEnd
MatlNew
MatlFaceColor 255 0 0
ModelNew inoutm1_pond
ModelPolygonBegin
ModelPolygonVertex -330 0 180
ModelPolygonVertex -330 0 260
ModelPolygonVertex -250 0 260
ModelPolygonVertex -250 0 180
ModelPolygonEnd
NewObject3D inoutm1
AddChild inoutm1_area
AddChild inoutm1_pond
NewObject3D inout
NodeSetActive 0
AddChild inoutm1
FindNode world1
AddChild inout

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

# A gun turret north of the base (aiTurrets.qrd: prefix "gun"): the intact gun under
# "healthy", the base turning, the barrel pitching with two firepoints and a charge-up flash
# at its mouth, and the wreck shown by its destroy animation.
MatlNew
MatlFaceColor 90 100 90
ModelNew base
ModelPolygonBegin
ModelPolygonVertex -4 4 -4
ModelPolygonVertex -4 4 4
ModelPolygonVertex 4 4 4
ModelPolygonVertex 4 4 -4
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -4 0 -4
ModelPolygonVertex -4 4 -4
ModelPolygonVertex 4 4 -4
ModelPolygonVertex 4 0 -4
ModelPolygonEnd
ModelNew barrel
ModelPolygonBegin
ModelPolygonVertex -0.8 0 0
ModelPolygonVertex -0.8 0 -8
ModelPolygonVertex 0.8 0 -8
ModelPolygonVertex 0.8 0 0
ModelPolygonEnd
MatlNew
MatlFaceColor 255 220 80
ModelNew flash
ModelPolygonBegin
ModelPolygonVertex -1.2 -1.2 0
ModelPolygonVertex 1.2 -1.2 0
ModelPolygonVertex 1.2 1.2 0
ModelPolygonVertex -1.2 1.2 0
ModelPolygonEnd
Object3DTranslate 0 0 -8.5
MatlNew
MatlFaceColor 60 60 60
ModelNew destroyed
ModelPolygonBegin
ModelPolygonVertex -4 1 -4
ModelPolygonVertex -4 1 4
ModelPolygonVertex 4 1 4
ModelPolygonVertex 4 1 -4
ModelPolygonEnd
NodeSetActive 0
NewObject3D fp1
Object3DTranslate -0.5 0 -8.2
NewObject3D fp2
Object3DTranslate 0.5 0 -8.2
FindNode barrel
Object3DTranslate 0 4 0
AddChild fp1
AddChild fp2
AddChild flash
FindNode base
AddChild barrel
NewObject3D healthy
AddChild base
NewObject3D gun1
Object3DTranslate 0 0 -380
AddChild healthy
AddChild destroyed
FindNode world1
AddChild gun1

# The sample tank's model tree, which every vehicle of type "tank" copies (the tree itself
# stays out of the world): hull, turret and gun with its firepoints, four supports, twelve
# collision probes (front, rear, right and left), the shadow and both tracks. The parts' models
# are made by tools/propData.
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

# The mobile field base's tree "mobilehq", which each field base of a mission copies (the tree
# itself stays out of the world): a tracked carrier with its service arms and roof covers, made
# by tools/propData.
source support\c1mfb.gs

# Weapon models (weapons.qrd names them in FLYOUT (MODEL ...)), under a holder that is never
# drawn itself: a beam one unit long that each beam stretches to its length, a cannon shell's
# tracer and a missile, all reaching from their origin along -z, the way shots fly. Unlit, so
# that they glow in their own colours.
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
ModelPolygonVertex -0.2 0.2 -1
ModelPolygonVertex 0.2 0.2 -1
ModelPolygonVertex 0.2 -0.2 -1
ModelPolygonVertex -0.2 -0.2 -1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.2 -0.2 0
ModelPolygonVertex -0.2 -0.2 -1
ModelPolygonVertex 0.2 -0.2 -1
ModelPolygonVertex 0.2 -0.2 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.2 0.2 0
ModelPolygonVertex 0.2 0.2 0
ModelPolygonVertex 0.2 0.2 -1
ModelPolygonVertex -0.2 0.2 -1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -0.2 -0.2 0
ModelPolygonVertex -0.2 0.2 0
ModelPolygonVertex -0.2 0.2 -1
ModelPolygonVertex -0.2 -0.2 -1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 0.2 -0.2 0
ModelPolygonVertex 0.2 -0.2 -1
ModelPolygonVertex 0.2 0.2 -1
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
