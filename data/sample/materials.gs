# Shared settings of the scripted sample scene, sourced by scene.gw: the textures it uses.
set GROUND turf
set WALLS armor
set FLASH_A bricks
set FLASH_B concrete
set SCENE_READY true
TextureAdd %GROUND%
TextureAdd %WALLS%
TextureAdd %FLASH_A%
TextureAdd %FLASH_B%
