// qImage: images, the image library, textures and fonts.
#pragma once

// ---- module -----------------------------------------------------------------------------------

// Starts the image module (the font file read when a name is given); 0 on success.
int qImgInit(const char* fontFile, int flag);
// Frees the texture directory, the image archive lists and the fonts; 0.
int qImgShutdown();
