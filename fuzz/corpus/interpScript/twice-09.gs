FindNode cam
CameraSetRotateX 0.1FindNode cam
CameraS 0.2 0.3etRot

FindNode cam
CameraSetRotateX 0.1FindNode cam
CameraS 0.2 0.3etRot
	