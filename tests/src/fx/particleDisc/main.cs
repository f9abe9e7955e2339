// Particle datablocks and an emitter node in the running program, over the local GameConnection
// pair: the corrections of the datablock checks (their warnings go to the console), the values
// the datablocks hold once the local connection's datablock transmission has re-read them, and
// setEmitterDataBlock on the server object. The answers are "RESULT name: value" lines.
datablock ParticleData(VarianceIsLife) { lifetimeMS = 500; lifetimeVarianceMS = 500; };
datablock ParticleData(SpinBackwards) { spinRandomMin = 20; spinRandomMax = 10; };
datablock ParticleData(Wire) { lifetimeMS = 1000; gravityCoefficient = 0.005; };
datablock ParticleEmitterData(Backwards) { ejectionVelocity = -1; particles = "Wire"; };
datablock ParticleEmitterData(NoNames) { particles = " \t "; };
datablock ParticleEmitterData(Quantised)
{
  ejectionVelocity = 3.337;
  velocityVariance = 1;
  particles = "Wire  \tVarianceIsLife";
};
datablock ParticleEmitterNodeData(SlowNode) { timeMultiple = 0.001; };

echo("RESULT variance: " @ VarianceIsLife.lifetimeVarianceMS);
echo("RESULT refused: " @ isObject(SpinBackwards) SPC isObject(NoNames));
echo("RESULT velocity: " @ Backwards.ejectionVelocity);
echo("RESULT timeMultiple: " @ SlowNode.timeMultiple);

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
new ParticleEmitterNode(Fountain) { dataBlock = SlowNode; emitter = Quantised; position = "0 0 0"; };
Fountain.setEmitterDataBlock(Backwards);
echo("RESULT server emitter: " @ Fountain.emitter);
LocalClientConnection.transmitDataBlocks(1);

function GameConnection::onDataBlocksDone(%this, %sequence)
{
  echo("RESULT received: " @ Wire.lifetimeMS SPC Quantised.ejectionVelocity SPC
       Wire.gravityCoefficient);
}
