FindNode cam
CameraSetRotateX 0.1 0.2 0.3
CameraSetTranslate 1 2 3
CameraSetFOV 60 45
NodeDump
CountCameraNodesNow
SEQNew s
SEQAddChild box 0WorldSetFogRangeFar 1.5
SEQSetPauseX 1
NewLOD l
LODSetRange 10 20
LODAddChild box
FindNode w
raSetTranslate 1 2 3
CameraSetFOV 60 45
NodeDump
CountCameraNodesNow
SEQNew s
SEQAddChild box 0WorldSetFogRangeFar 1.5
SEQSetPauseX 1
NewLOD l
LODSetRange 10 20
LODAddChild box
FindNode w
WorldSetFogState linear
WorldSetFogRange 1 2
WorldGetFogRange
WkkrldSetFogColor 1,,0
PrintTree
FindNode box
Object3DSetScroll on 1 0
Object3DSetScrollAlways on 0 1
CycleTextureSetOn 2
CycleTextureSetMap t1
CycleTextureSetSpeed 3
LensFlareTexture 2 flare
WriteTextureøetType 5
ModelPolygonBegin
ModelPolygonVertex 0 0 0
ModelPolygonVertex 1 0 0
ModelPolygonVertex 1 1 0
FindNode cam
CWorldSetFogState linear
WorldSetFogRange 1 2
WorldGetFogRange
WkkrldSetFogColor 1,,0
PrintTree
FindNode box
Object3DSetScroll on 1 0
Object3DSetScrollAlways on 0 1
CycleTextureSetOn 2
CycleTextureSetMap t1
CycleTextureSetSpeed 3
LensFlareTexture 2 flare
WriteTextureøetType 5
ModelPolygonBegin
ModelPolygonVertex 0 0 0
ModelPolygonVertex 1 0 0
ModelPolygonVertex 1 1 0
FindNode cam
CamMode
FindNode cam
CameraSetRotateX 0.1 0.2 0.3
CameraSetTranslate 1 2 3
CameraSetFOV 60 45
NodeDump
CountCameraNodesNow
SEQNew s
SEQAddChild box 0WorldSetFogRangeFar 1.5
SEQSetPauseX 1
NewLOD l
LODSetRange 10 20
LODAddChild box
FindNode w
raSetTranslate 1 2 3
CameraSetFOV 60 45
NodeDump
CountCameraNodesNow
SEQNew s
SEQAddChild box 0WorldSetFogRangeFar 1.5
SEQSetPauseX 1
NewLOD l
LODSetRange 10 20
LODAddChild box
FindNode w
WorldSetFogState linear
WorldSetFogRange 1 2
WorldGetFogRange
WkkrldSetFogColor 1,,0
PrintTree
FindNode box
Object3DSetScroll on 1 0
Object3DSetScrollAlways on 0 1
CycleTextureSetOn 2
CycleTextureSetMap t1
CycleTextureSetSpeed 3
LensFlareTexture 2 flare
WriteTextureøetType 5
ModelPolygonBegin
ModelPolygonVertex 0 0 0
ModelPolygonVertex 1 0 0
ModelPolygonVertex 1 1 0
FindNode cam
CWorldSetFogState linear
WorldSetFogRange 1 2
WorldGetFogRange
WkkrldSetFogColor 1,,0
PrintTree
FindNode box
Object3DSetScroll on 1 0
Object3DSetScrollAlways on 0 1
CycleTextureSetOn 2
CycleTextureSetMap t1
CycleTextureSetSpeed 3
LensFlareTexture 2 flare
WriteTextureøetType 5
ModelPolygonBegin
ModelPolygonVertex 0 0 0
ModelPolygonVertex 1 0 0
ModelPolygonVertex 1 1 0
FindNode cam
CamMode