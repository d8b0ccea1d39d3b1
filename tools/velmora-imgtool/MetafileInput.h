// Metafile inputs (.wmf, .emf): the fonts their text needs, and drawing
// them at the size a render asks for, as vectors rather than as a bitmap
// scaled afterwards.
#pragma once

#include <string>

#include "imaging/dib/c32bppDIB.h"

namespace imgtool {

// True when the file's bytes are a Windows or enhanced metafile.
bool isMetafileFile(const std::string& path);

// Text in metafiles needs the font database, which needs a GUI application;
// one is made (offscreen unless the environment chose a platform) if there
// is none yet. Call before loading a metafile.
void prepareForMetafileText();

// Plays the metafile into dib at width x height; false when it cannot.
bool loadMetafileAtSize(const std::string& path, int width, int height, imaging::c32bppDIB& dib);

}  // namespace imgtool
