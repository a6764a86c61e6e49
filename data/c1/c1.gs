# The scene of the sample mission kind "c1": a valley among hills under a morning sun, the
# mission camera "camera1" in the window "window1" of the display "display".

# The world's light points (the lamps, the beacons and the sun's lens flare) come from a scene
# file, read before anything is built: the read replaces the scene, which is still empty. Made
# by tools/lightData with support\c1lights.gs, which hangs them in the world below.
BrelkReadQBDFile qbd\c1\lights.qbd

NewWorld world1
WorldOrigin -512 512
WorldExtents 1024 -1024
WorldPartition 512 -512
WorldSetFogColor 0.6 0.65 0.7
WorldSetFogRange 300 1000
WorldSetFogState linear

NewDisplay display
DisplayResolution 640 480
# The frame is cleared to the fog's colour; the sky's dome (below) covers it.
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
LightSetOrientation -15 120 0
LightSetDiffuse 0.8
LightSetAmbient 0.3
FindNode world1
WorldAddLight sunlight

# The ground: level in the middle, hills around it and cliffs at the world's edge, made by
# tools/terrainData.
source support\c1ground.gs

# The sky: a clear day's dome with clouds and the sun, carried along by the camera (the node
# "horizon"), made by tools/terrainData.
source support\c1sky.gs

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

# The gun turret at the road's end, "gun1" (aiTurrets.qrd: prefix "gun"), is made with the base by
# tools/propData: its emplacement, the intact gun under "healthy" (the head turning, the barrels
# pitching with two firepoints and a charge-up flash at their muzzles) and the wreck shown by its
# destroy animation.

# The marker, the tank, the field base, the weapon models and the effect templates, which
# every sample world shares.
source support\c1kit.gs

# The light points read first, hung under the nodes they belong to, and the lens flare's images.
source support\c1lights.gs
