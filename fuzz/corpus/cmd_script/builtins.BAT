@REM tools
:label
@ CD "sub dir"
cd>..\cwd.txt
chdir
DIR *.TXT >> list.txt
DIR nothere 2>err.txt
ERASE "a b.txt" c.txt
tool 100%% %1 %2 %PATH% %5
EXIT /B 42
