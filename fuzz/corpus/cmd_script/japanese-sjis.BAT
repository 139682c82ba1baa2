Quillmark.exe
CD D:\
DIR>/tmp/テスト フォルダ/表示/TestDir.TXT
DEL %0
EXIT
