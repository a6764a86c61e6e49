set A true
ifdef A || B && C
var number = 3
ifndef A
Echo skipped
endif
endif
set M x%A%y
who
var ratio = 2.5
var name = z
mkdir sub
Quit
var number = 9	