// A disc whose game only runs its loop: the drive states of the input script bring up the
// console's error screen over it.
echo("error screen disc");
