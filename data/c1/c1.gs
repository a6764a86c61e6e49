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
