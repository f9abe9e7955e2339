// A disc with the lighting textures: the program starts with the interiors' light-map manager
// set up and finds the falloff picture that prepared interiors load.
echo("RESULT falloff: " @ isFile("common/lighting/lightFalloffMono.png"));
