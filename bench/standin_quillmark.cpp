// Stands in for Quillmark in a batch script that should cost nothing: notes that it ran, ends.
#include "stamp.h"

int main()
{
    AppendStamp("quillmark");
    return 0;
}
