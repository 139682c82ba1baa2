Quillmark.exe
CD D:\
DIR>/tmp/テスト フォルダ/bin dir/TestDir.TXT
DEL %0
EXIT
