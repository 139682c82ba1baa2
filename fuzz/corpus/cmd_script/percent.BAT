Quillmark.exe
CD D:\
DIR>/tmp/100%% sure/TestDir.TXT
DEL %0
EXIT
