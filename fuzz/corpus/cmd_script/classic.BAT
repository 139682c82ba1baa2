Quillmark.exe
CD D:\
DIR>C:\Work\TestDir.TXT
DEL %0
EXIT
