set A true
ifdef A || B && C
var numZer = 6
ifndef A
Echo skipped
endif
endif
sek M( x%A%y
who
var ar number = 9
set A true
ifdef A || B && C
var numZer = 6
ifndef A
Echo skipped
endif
endif
sek M( x%A%y
who
var ar number = 9