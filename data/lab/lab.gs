# The scene of the mission kind "lab": the world the customisation lab loads when it opens with
# no world running (from the network lobby). Besides what every world has (the world "world1",
# the camera "camera1" in the window "window1" of the display "display"), it holds the floor
# the preview mech stands on, "lab_floor", and the light "lab_light" that lights it: the lab
# draws the floor under its turning model and lights both with the light.
NewWorld world1
WorldOrigin -64 64
WorldExtents 128 -128
WorldPartition 128 -128

NewDisplay display
DisplayResolution 640 480
NewWindow window1
WindowResolution 640 480
FindNode display
AddChild window1
NewCamera camera1
CameraSetWorld world1
CameraSetWindow window1
CameraSetFOV 74 75
CameraSetNearFarClip 1 500
CameraSetTranslate 0 5 -11

# A work light high in front of the mech. Faces it reaches less darken toward its dark blue
# shade colour, never below half their own colour (the ambient), so the mech's back stays
# visible while it turns.
LightNew lab_light
LightSetDirectedSource
LightSetOrientation 60 200 0
LightSetColor 0.06 0.06 0.09
LightSetDiffuse 0.5
LightSetAmbient 0.5
LightSetRanges 4000 5000
FindNode world1
WorldAddLight lab_light

# The floor: a 12 x 12 unit square of 8 x 8 steel plates in two shades, centred under the mech,
# at height 0 where its feet stand.
MatlNew
ModelNew lab_floor
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -6 0 -6
ModelPolygonVertex -6 0 -4.5
ModelPolygonVertex -4.5 0 -4.5
ModelPolygonVertex -4.5 0 -6
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -4.5 0 -6
ModelPolygonVertex -4.5 0 -4.5
ModelPolygonVertex -3 0 -4.5
ModelPolygonVertex -3 0 -6
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -3 0 -6
ModelPolygonVertex -3 0 -4.5
ModelPolygonVertex -1.5 0 -4.5
ModelPolygonVertex -1.5 0 -6
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -1.5 0 -6
ModelPolygonVertex -1.5 0 -4.5
ModelPolygonVertex 0 0 -4.5
ModelPolygonVertex 0 0 -6
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 0 0 -6
ModelPolygonVertex 0 0 -4.5
ModelPolygonVertex 1.5 0 -4.5
ModelPolygonVertex 1.5 0 -6
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 1.5 0 -6
ModelPolygonVertex 1.5 0 -4.5
ModelPolygonVertex 3 0 -4.5
ModelPolygonVertex 3 0 -6
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 3 0 -6
ModelPolygonVertex 3 0 -4.5
ModelPolygonVertex 4.5 0 -4.5
ModelPolygonVertex 4.5 0 -6
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 4.5 0 -6
ModelPolygonVertex 4.5 0 -4.5
ModelPolygonVertex 6 0 -4.5
ModelPolygonVertex 6 0 -6
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -6 0 -4.5
ModelPolygonVertex -6 0 -3
ModelPolygonVertex -4.5 0 -3
ModelPolygonVertex -4.5 0 -4.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -4.5 0 -4.5
ModelPolygonVertex -4.5 0 -3
ModelPolygonVertex -3 0 -3
ModelPolygonVertex -3 0 -4.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -3 0 -4.5
ModelPolygonVertex -3 0 -3
ModelPolygonVertex -1.5 0 -3
ModelPolygonVertex -1.5 0 -4.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -1.5 0 -4.5
ModelPolygonVertex -1.5 0 -3
ModelPolygonVertex 0 0 -3
ModelPolygonVertex 0 0 -4.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 0 0 -4.5
ModelPolygonVertex 0 0 -3
ModelPolygonVertex 1.5 0 -3
ModelPolygonVertex 1.5 0 -4.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 1.5 0 -4.5
ModelPolygonVertex 1.5 0 -3
ModelPolygonVertex 3 0 -3
ModelPolygonVertex 3 0 -4.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 3 0 -4.5
ModelPolygonVertex 3 0 -3
ModelPolygonVertex 4.5 0 -3
ModelPolygonVertex 4.5 0 -4.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 4.5 0 -4.5
ModelPolygonVertex 4.5 0 -3
ModelPolygonVertex 6 0 -3
ModelPolygonVertex 6 0 -4.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -6 0 -3
ModelPolygonVertex -6 0 -1.5
ModelPolygonVertex -4.5 0 -1.5
ModelPolygonVertex -4.5 0 -3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -4.5 0 -3
ModelPolygonVertex -4.5 0 -1.5
ModelPolygonVertex -3 0 -1.5
ModelPolygonVertex -3 0 -3
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -3 0 -3
ModelPolygonVertex -3 0 -1.5
ModelPolygonVertex -1.5 0 -1.5
ModelPolygonVertex -1.5 0 -3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -1.5 0 -3
ModelPolygonVertex -1.5 0 -1.5
ModelPolygonVertex 0 0 -1.5
ModelPolygonVertex 0 0 -3
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 0 0 -3
ModelPolygonVertex 0 0 -1.5
ModelPolygonVertex 1.5 0 -1.5
ModelPolygonVertex 1.5 0 -3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 1.5 0 -3
ModelPolygonVertex 1.5 0 -1.5
ModelPolygonVertex 3 0 -1.5
ModelPolygonVertex 3 0 -3
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 3 0 -3
ModelPolygonVertex 3 0 -1.5
ModelPolygonVertex 4.5 0 -1.5
ModelPolygonVertex 4.5 0 -3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 4.5 0 -3
ModelPolygonVertex 4.5 0 -1.5
ModelPolygonVertex 6 0 -1.5
ModelPolygonVertex 6 0 -3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -6 0 -1.5
ModelPolygonVertex -6 0 0
ModelPolygonVertex -4.5 0 0
ModelPolygonVertex -4.5 0 -1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -4.5 0 -1.5
ModelPolygonVertex -4.5 0 0
ModelPolygonVertex -3 0 0
ModelPolygonVertex -3 0 -1.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -3 0 -1.5
ModelPolygonVertex -3 0 0
ModelPolygonVertex -1.5 0 0
ModelPolygonVertex -1.5 0 -1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -1.5 0 -1.5
ModelPolygonVertex -1.5 0 0
ModelPolygonVertex 0 0 0
ModelPolygonVertex 0 0 -1.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 0 0 -1.5
ModelPolygonVertex 0 0 0
ModelPolygonVertex 1.5 0 0
ModelPolygonVertex 1.5 0 -1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 1.5 0 -1.5
ModelPolygonVertex 1.5 0 0
ModelPolygonVertex 3 0 0
ModelPolygonVertex 3 0 -1.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 3 0 -1.5
ModelPolygonVertex 3 0 0
ModelPolygonVertex 4.5 0 0
ModelPolygonVertex 4.5 0 -1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 4.5 0 -1.5
ModelPolygonVertex 4.5 0 0
ModelPolygonVertex 6 0 0
ModelPolygonVertex 6 0 -1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -6 0 0
ModelPolygonVertex -6 0 1.5
ModelPolygonVertex -4.5 0 1.5
ModelPolygonVertex -4.5 0 0
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -4.5 0 0
ModelPolygonVertex -4.5 0 1.5
ModelPolygonVertex -3 0 1.5
ModelPolygonVertex -3 0 0
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -3 0 0
ModelPolygonVertex -3 0 1.5
ModelPolygonVertex -1.5 0 1.5
ModelPolygonVertex -1.5 0 0
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -1.5 0 0
ModelPolygonVertex -1.5 0 1.5
ModelPolygonVertex 0 0 1.5
ModelPolygonVertex 0 0 0
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 0 0 0
ModelPolygonVertex 0 0 1.5
ModelPolygonVertex 1.5 0 1.5
ModelPolygonVertex 1.5 0 0
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 1.5 0 0
ModelPolygonVertex 1.5 0 1.5
ModelPolygonVertex 3 0 1.5
ModelPolygonVertex 3 0 0
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 3 0 0
ModelPolygonVertex 3 0 1.5
ModelPolygonVertex 4.5 0 1.5
ModelPolygonVertex 4.5 0 0
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 4.5 0 0
ModelPolygonVertex 4.5 0 1.5
ModelPolygonVertex 6 0 1.5
ModelPolygonVertex 6 0 0
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -6 0 1.5
ModelPolygonVertex -6 0 3
ModelPolygonVertex -4.5 0 3
ModelPolygonVertex -4.5 0 1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -4.5 0 1.5
ModelPolygonVertex -4.5 0 3
ModelPolygonVertex -3 0 3
ModelPolygonVertex -3 0 1.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -3 0 1.5
ModelPolygonVertex -3 0 3
ModelPolygonVertex -1.5 0 3
ModelPolygonVertex -1.5 0 1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -1.5 0 1.5
ModelPolygonVertex -1.5 0 3
ModelPolygonVertex 0 0 3
ModelPolygonVertex 0 0 1.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 0 0 1.5
ModelPolygonVertex 0 0 3
ModelPolygonVertex 1.5 0 3
ModelPolygonVertex 1.5 0 1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 1.5 0 1.5
ModelPolygonVertex 1.5 0 3
ModelPolygonVertex 3 0 3
ModelPolygonVertex 3 0 1.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 3 0 1.5
ModelPolygonVertex 3 0 3
ModelPolygonVertex 4.5 0 3
ModelPolygonVertex 4.5 0 1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 4.5 0 1.5
ModelPolygonVertex 4.5 0 3
ModelPolygonVertex 6 0 3
ModelPolygonVertex 6 0 1.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -6 0 3
ModelPolygonVertex -6 0 4.5
ModelPolygonVertex -4.5 0 4.5
ModelPolygonVertex -4.5 0 3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -4.5 0 3
ModelPolygonVertex -4.5 0 4.5
ModelPolygonVertex -3 0 4.5
ModelPolygonVertex -3 0 3
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -3 0 3
ModelPolygonVertex -3 0 4.5
ModelPolygonVertex -1.5 0 4.5
ModelPolygonVertex -1.5 0 3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -1.5 0 3
ModelPolygonVertex -1.5 0 4.5
ModelPolygonVertex 0 0 4.5
ModelPolygonVertex 0 0 3
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 0 0 3
ModelPolygonVertex 0 0 4.5
ModelPolygonVertex 1.5 0 4.5
ModelPolygonVertex 1.5 0 3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 1.5 0 3
ModelPolygonVertex 1.5 0 4.5
ModelPolygonVertex 3 0 4.5
ModelPolygonVertex 3 0 3
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 3 0 3
ModelPolygonVertex 3 0 4.5
ModelPolygonVertex 4.5 0 4.5
ModelPolygonVertex 4.5 0 3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 4.5 0 3
ModelPolygonVertex 4.5 0 4.5
ModelPolygonVertex 6 0 4.5
ModelPolygonVertex 6 0 3
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -6 0 4.5
ModelPolygonVertex -6 0 6
ModelPolygonVertex -4.5 0 6
ModelPolygonVertex -4.5 0 4.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -4.5 0 4.5
ModelPolygonVertex -4.5 0 6
ModelPolygonVertex -3 0 6
ModelPolygonVertex -3 0 4.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex -3 0 4.5
ModelPolygonVertex -3 0 6
ModelPolygonVertex -1.5 0 6
ModelPolygonVertex -1.5 0 4.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex -1.5 0 4.5
ModelPolygonVertex -1.5 0 6
ModelPolygonVertex 0 0 6
ModelPolygonVertex 0 0 4.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 0 0 4.5
ModelPolygonVertex 0 0 6
ModelPolygonVertex 1.5 0 6
ModelPolygonVertex 1.5 0 4.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 1.5 0 4.5
ModelPolygonVertex 1.5 0 6
ModelPolygonVertex 3 0 6
ModelPolygonVertex 3 0 4.5
ModelPolygonEnd
MatlFaceColor 156 160 172
ModelPolygonBegin
ModelPolygonVertex 3 0 4.5
ModelPolygonVertex 3 0 6
ModelPolygonVertex 4.5 0 6
ModelPolygonVertex 4.5 0 4.5
ModelPolygonEnd
MatlFaceColor 112 116 128
ModelPolygonBegin
ModelPolygonVertex 4.5 0 4.5
ModelPolygonVertex 4.5 0 6
ModelPolygonVertex 6 0 6
ModelPolygonVertex 6 0 4.5
ModelPolygonEnd
FindNode world1
AddChild lab_floor
