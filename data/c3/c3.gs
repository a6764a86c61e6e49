# The scene of the sample world kind "c3": a snowfield among ridges under an overcast sky, the mission camera "camera1" in the
# window "window1" of the display "display". Its land, sky and outposts are made by
# tools/terrainData and tools/propData; the pieces every sample world shares come from
# support\c1kit.gs.

# The world's light points (the lamps, the beacons and the sun's lens flare) come from a scene
# file, read before anything is built: the read replaces the scene, which is still empty. Made
# by tools/lightData with support\c3lights.gs, which hangs them in the world below.
BrelkReadQBDFile qbd\c3\lights.qbd

NewWorld world1
WorldOrigin -512 512
WorldExtents 1024 -1024
WorldPartition 512 -512
WorldSetFogColor 0.77 0.79 0.82
WorldSetFogRange 150 700
WorldSetFogState linear

NewDisplay display
DisplayResolution 640 480
# The frame is cleared to the fog's colour; the sky's dome (below) covers it.
DisplaySetClearColor 0.77 0.79 0.82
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
LightSetOrientation -24 160 0
LightSetDiffuse 0.5
LightSetAmbient 0.6
FindNode world1
WorldAddLight sunlight

# The ground: level snow in the middle with a frozen pond, sharp ridges round it,
# cliffs at the world's edge.
source support\c3ground.gs

# The sky: grey overcast with a pale sun, carried along by the camera (the node "horizon").
source support\c3sky.gs

# Two outposts beside a road down the level ground, fir woods and boulders on the hills.
source support\c3land.gs

# The marker, the tank, the field base, the weapon models and the effect templates, which
# every sample world shares.
source support\c1kit.gs

# The light points read first, hung under the nodes they belong to, and the lens flare's images.
source support\c3lights.gs
