// The texture manager's preference variables and script functions, and addMaterialMapping.
expectEq($pref::OpenGL::force16BitTexture, "0", "force16BitTexture registered, off");
expectEq($pref::OpenGL::forcePalettedTexture, "0", "forcePalettedTexture registered, off");
expectEq($pref::OpenGL::allowCompression, "0", "allowCompression registered, off");
expectEq($pref::OpenGL::textureTrilinear, "0", "textureTrilinear registered, off");
expectEq($pref::OpenGL::textureAnisotropy, "0", "textureAnisotropy registered, 0");
$pref::OpenGL::textureTrilinear = true;
expectEq($pref::OpenGL::textureTrilinear, "1", "the preference is bound");
$pref::OpenGL::textureTrilinear = false;

expectEq(clearTextureHolds(), 0, "nothing held");
flushTextureCache();
setOpenGLMipReduction(9);
setOpenGLSkyMipReduction(-3);
setOpenGLInteriorMipReduction(2);
setOpenGLMipReduction(0);
setOpenGLTextureCompressionHint("GL_NICEST");
setOpenGLAnisotropy(0.5);
expectEq($pref::OpenGL::textureAnisotropy, "0", "anisotropy is capped at this device's 0");

expect(!addMaterialMapping("rock", "sound: 2"), "no map object: false");
new MaterialPropertyMap(MaterialPropertyMap);
expect(isObject(MaterialPropertyMap), "the map is a creatable class");
expect(addMaterialMapping("rock", "sound: 2", "color: 0.5 0.4 0.3 1.0 0.0"), "mapped");
MaterialPropertyMap.delete();
