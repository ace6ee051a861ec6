files\utils     DOS utilities
FILES\GAMES     Games (listing in lower case)
C:\BBS\DOORS    Door programs, through a mapped drive
files\gone      An area whose directory is missing
