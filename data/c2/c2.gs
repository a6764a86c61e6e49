# The scene of the sample world kind "c2": a lake basin at dusk, the sun low in the west, the mission camera "camera1" in the
# window "window1" of the display "display". Its land, sky and outposts are made by
# tools/terrainData and tools/propData; the pieces every sample world shares come from
# support\c1kit.gs.

# The world's light points (the lamps, the beacons and the sun's lens flare) come from a scene
# file, read before anything is built: the read replaces the scene, which is still empty. Made
# by tools/lightData with support\c2lights.gs, which hangs them in the world below.
BrelkReadQBDFile qbd\c2\lights.qbd

NewWorld world1
WorldOrigin -512 512
WorldExtents 1024 -1024
WorldPartition 512 -512
WorldSetFogColor 0.84 0.59 0.38
WorldSetFogRange 200 900
WorldSetFogState linear

NewDisplay display
DisplayResolution 640 480
# The frame is cleared to the fog's colour; the sky's dome (below) covers it.
DisplaySetClearColor 0.84 0.59 0.38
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
LightSetOrientation -10 250 0
LightSetDiffuse 0.7
LightSetAmbient 0.35
FindNode world1
WorldAddLight sunlight

# The ground: level in the middle, low hills round it with a lake in the west,
# cliffs at the world's edge.
source support\c2ground.gs

# The sky: dusk, violet above an orange haze, the sun on the horizon, carried along by the
# camera (the node "horizon").
source support\c2sky.gs

# Two outposts beside a road down the level ground, fir woods and boulders on the hills.
source support\c2land.gs

# The marker, the tank, the field base, the weapon models and the effect templates, which
# every sample world shares.
source support\c1kit.gs

# The light points read first, hung under the nodes they belong to, and the lens flare's images.
source support\c2lights.gs
