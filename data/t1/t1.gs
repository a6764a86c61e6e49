# The scene of the sample training ground "t1": the sample valley of "c1" (its ground, its
# radio tower and its camera), where the four training lessons are played.
source c1.gs
