Quillmark.exe
CD D:\
DIR>/tmp/tw/Work Dir/TestDir.TXT
DEL %0
EXIT
