# The scene of the sample mission kind "c1": a flat square of ground under a sun, the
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

MatlNew
MatlFaceColor 90 120 70
ModelNew c1_ground
ModelPolygonBegin
ModelPolygonVertex -500 0 -500
ModelPolygonVertex -500 0 500
ModelPolygonVertex 500 0 500
ModelPolygonVertex 500 0 -500
ModelPolygonEnd
FindNode world1
AddChild c1_ground

# The radio tower of the secondary objective: the target "tower1" (targets.qrd) with its
# destroy animation "towerdie" (anims.qrd).
MatlNew
MatlFaceColor 165 80 60
ModelNew tower1
ModelPolygonBegin
ModelPolygonVertex -10 0 10
ModelPolygonVertex 10 0 10
ModelPolygonVertex 10 80 10
ModelPolygonVertex -10 80 10
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 10 0 -10
ModelPolygonVertex -10 0 -10
ModelPolygonVertex -10 80 -10
ModelPolygonVertex 10 80 -10
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -10 0 -10
ModelPolygonVertex -10 0 10
ModelPolygonVertex -10 80 10
ModelPolygonVertex -10 80 -10
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 10 0 10
ModelPolygonVertex 10 0 -10
ModelPolygonVertex 10 80 -10
ModelPolygonVertex 10 80 10
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -10 80 10
ModelPolygonVertex 10 80 10
ModelPolygonVertex 10 80 -10
ModelPolygonVertex -10 80 -10
ModelPolygonEnd
Object3DSetShowBackFace 1
Object3DTranslate -120 0 -260
FindNode world1
AddChild tower1

# A door frame beside the road whose door slides open and shut for ever ("door_slide"); the
# animation sets the valve "door_frame" to 1 as the door opens and to 0 as it shuts.
MatlNew
MatlFaceColor 90 70 50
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
MatlFaceColor 150 110 60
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
