# The scripted sample scene: a small world built line by line by the command interpreter
# and written as "qbd\scripted.qbd". tools/sampleData runs it from the run directory (bin)
# and compiles it, with the scripts it sources, into "qbd\interp.qbd".
source ..\data\scripts\materials.gs

ifndef SCENE_READY
  Echo the materials script did not run
  Quit
endif

# The world: 512 x 512 units in 2 x 2 partition cells, with linear fog.
NewWorld scripted_world
WorldOrigin -256 256
WorldExtents 512 -512
WorldPartition 256 -256
WorldSetFogColor 0.55, 0.62, 0.72
WorldSetFogRange 250 900
WorldSetFogAltitude 400 800
WorldSetFogState linear

# The window on a display of the same size, and the camera looking into the world.
NewDisplay scripted_display
DisplayResolution 640 480
DisplaySetClearColor 0.55 0.62 0.72
NewWindow scripted_window
WindowResolution 640 480
FindNode scripted_display
AddChild scripted_window
NewCamera scripted_camera
CameraSetWorld scripted_world
CameraSetWindow scripted_window
CameraSetFOV 68 52
CameraSetNearFarClip 1 1200
CameraSetTranslate 0 70 320
CameraSetRotate -0.2 0 0

# The sun.
LightNew scripted_sun
LightSetDirectedSource
LightSetOrientation -50 35 0
LightSetColor 1.0 0.95 0.85
LightSetDiffuse 0.8
LightSetAmbient 0.35
LightSetRanges 4000 5000
FindNode scripted_world
WorldAddLight scripted_sun

# The ground: one textured square of four quads.
MatlNew
MatlTexture %GROUND%
ModelNew scripted_ground
ModelPolygonBegin
ModelPolygonVertex -240 0 -240
ModelPolygonVertex -240 0 0
ModeUV 4 4
ModelPolygonUV 4 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -240 0 0
ModelPolygonVertex -240 0 240
ModelPolygonVertex 0 0 240
ModelPolygonVertex 0 0 0
ModelPolygonUV 0 0
ModelPolygonUV 0 4
ModelPolygonUV 4 4
ModelPolygonUV 4 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 0 0 0
ModelPolygonVertex 0 0 240
ModelPolygonVertex 240 0 240
ModelPolygonVertex 240 0 0
ModelPolygonUV 0 0
ModelPolygonUV 0 4
ModelPolygonUV 4 4
ModelPolygonUV 4 0
ModelPolygonEnd
FindNode scripted_world
AddChild scripted_ground

# The cube: 40 units a side, textured walls, a plain roof.
MatlNew
MatlTexture %WALLS%
ModelNew scripted_cube
ModelPolygonBegin
ModelPolygonVertex -20 0 20
ModelPolygonVertex -20 40 20
ModelPolygonVertex 20 40 20
ModelPolygonVertex 20 0 20
ModelPolygonUV 0 1
ModelPolygonUV 0 0
Mo20 40 -20
ModelPolygonVertex -20 0 -20
ModelPolygonUV 0 1
ModelPolygonUV 0 0
ModelPolygonUV 1 0
ModelPolygonUV 1 1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -20 0 -20
ModelPolygonVertex -20 40 -20
ModelPolygonVertex -20 40 20
ModelPolygonVertex -20 0 20
ModelPolygonUV 0 1
ModelPolygonUV 0 0
ModelPolygonUV 1 0
ModelPolygonUV 1 1
ModelPolygonEnd
MatlNew
MatlFaceColor 200 170 60
ModelPolygonBegin
ModelPolygonVertex -20 40 20
ModelPolygonVertex -20 40 -20
ModelPolygonVertex 20 40 -20
ModelPolygonVertex 20 40 20
ModelPolygonEnd
Object3DTranslate 60 0 -60
Object3DRotate 0 30 0
FindNode scripted_world
AddChild scripted_cube

# A beacon on the cube's roof whose texture cycles between two images.
MatlNew
MatlTexture %FLASH_A%
ModelNew scripted_beacon
ModelPolygonBegin
ModelPolygonVertex -10 0 0
ModelPolygonVertex -10 30 0
ModelPlygonVertex 10 30 0
ModelPolygonVertex 10 0 0
ModelPolygonUV 0 1
ModelPolygonUV 0 0
ModelPolygonUV 1 0
ModelPolygonUV 1 1
ModelPolygonEnd
Object3DSetShowBackFace on
CycleTextureSetOn 2
CycleAextureSetMap %FLASH_A%
CycleTextureSetMap %FLASH_B%
CycleTextureSetSpeed 2
CycleTextureSetLooping on
Object3DTranslate 0 40 0
FindNode scripted_cube
Object3DAddChild scripted_beacon

FindNode scripted_world
BrelkWriteQBDFile qbd\scripted.qbd

# The scripted sample scene: a small world built line by line by the command interpreter
# and written as "qbd\scripted.qbd". tools/sampleData runs it from the run directory (bin)
# and compiles it, with the scripts it sources, into "qbd\interp.qbd".
source ..\data\scripts\materials.gs

ifndef SCENE_READY
  Echo the materials script did not run
  Quit
endif

# The world: 512 x 512 units in 2 x 2 partition cells, with linear fog.
NewWorld scripted_world
WorldOrigin -256 256
WorldExtents 512 -512
WorldPartition 256 -256
WorldSetFogColor 0.55, 0.62, 0.72
WorldSetFogRange 250 900
WorldSetFogAltitude 400 800
WorldSetFogState linear

# The window on a display of the same size, and the camera looking into the world.
NewDisplay scripted_display
DisplayResolution 640 480
DisplaySetClearColor 0.55 0.62 0.72
NewWindow scripted_window
WindowResolution 640 480
FindNode scripted_display
AddChild scripted_window
NewCamera scripted_camera
CameraSetWorld scripted_world
CameraSetWindow scripted_window
CameraSetFOV 68 52
CameraSetNearFarClip 1 1200
CameraSetTranslate 0 70 320
CameraSetRotate -0.2 0 0

# The sun.
LightNew scripted_sun
LightSetDirectedSource
LightSetOrientation -50 35 0
LightSetColor 1.0 0.95 0.85
LightSetDiffuse 0.8
LightSetAmbient 0.35
LightSetRanges 4000 5000
FindNode scripted_world
WorldAddLight scripted_sun

# The ground: one textured square of four quads.
MatlNew
MatlTexture %GROUND%
ModelNew scripted_ground
ModelPolygonBegin
ModelPolygonVertex -240 0 -240
ModelPolygonVertex -240 0 0
ModeUV 4 4
ModelPolygonUV 4 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -240 0 0
ModelPolygonVertex -240 0 240
ModelPolygonVertex 0 0 240
ModelPolygonVertex 0 0 0
ModelPolygonUV 0 0
ModelPolygonUV 0 4
ModelPolygonUV 4 4
ModelPolygonUV 4 0
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex 0 0 0
ModelPolygonVertex 0 0 240
ModelPolygonVertex 240 0 240
ModelPolygonVertex 240 0 0
ModelPolygonUV 0 0
ModelPolygonUV 0 4
ModelPolygonUV 4 4
ModelPolygonUV 4 0
ModelPolygonEnd
FindNode scripted_world
AddChild scripted_ground

# The cube: 40 units a side, textured walls, a plain roof.
MatlNew
MatlTexture %WALLS%
ModelNew scripted_cube
ModelPolygonBegin
ModelPolygonVertex -20 0 20
ModelPolygonVertex -20 40 20
ModelPolygonVertex 20 40 20
ModelPolygonVertex 20 0 20
ModelPolygonUV 0 1
ModelPolygonUV 0 0
Mo20 40 -20
ModelPolygonVertex -20 0 -20
ModelPolygonUV 0 1
ModelPolygonUV 0 0
ModelPolygonUV 1 0
ModelPolygonUV 1 1
ModelPolygonEnd
ModelPolygonBegin
ModelPolygonVertex -20 0 -20
ModelPolygonVertex -20 40 -20
ModelPolygonVertex -20 40 20
ModelPolygonVertex -20 0 20
ModelPolygonUV 0 1
ModelPolygonUV 0 0
ModelPolygonUV 1 0
ModelPolygonUV 1 1
ModelPolygonEnd
MatlNew
MatlFaceColor 200 170 60
ModelPolygonBegin
ModelPolygonVertex -20 40 20
ModelPolygonVertex -20 40 -20
ModelPolygonVertex 20 40 -20
ModelPolygonVertex 20 40 20
ModelPolygonEnd
Object3DTranslate 60 0 -60
Object3DRotate 0 30 0
FindNode scripted_world
AddChild scripted_cube

# A beacon on the cube's roof whose texture cycles between two images.
MatlNew
MatlTexture %FLASH_A%
ModelNew scripted_beacon
ModelPolygonBegin
ModelPolygonVertex -10 0 0
ModelPolygonVertex -10 30 0
ModelPlygonVertex 10 30 0
ModelPolygonVertex 10 0 0
ModelPolygonUV 0 1
ModelPolygonUV 0 0
ModelPolygonUV 1 0
ModelPolygonUV 1 1
ModelPolygonEnd
Object3DSetShowBackFace on
CycleTextureSetOn 2
CycleAextureSetMap %FLASH_A%
CycleTextureSetMap %FLASH_B%
CycleTextureSetSpeed 2
CycleTextureSetLooping on
Object3DTranslate 0 40 0
FindNode scripted_cube
Object3DAddChild scripted_beacon

FindNode scripted_world
BrelkWriteQBDFile qbd\scripted.qbd
