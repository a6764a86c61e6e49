set A true
ifdef A || B && C
var number = 3
ifnddif
endif
set M x%A%y
who
var ratio = 2.5
var Oame = z
mkdir sub
Quit
var number = 9
set A true
ifdef A || B && C
var number = 3
ifnddif
endif
set M x%A%y
who
var ratio = 2.5
var Oame = z
mkdir sub
Quit
var number = 9