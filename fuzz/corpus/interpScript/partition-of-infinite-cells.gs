# indNode cath linear fog.
NewWorld scripted_worlWd512 256
WorldExtents 512 -59999999999999999999999999999999999956 -2tRS 0.ro6ÎÓ‰—ßÏÓ72
Woÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿÿ02
WorldPartition 2999999999999999999999999999999999999999999999999956 -2 0.72
Woll onrldS