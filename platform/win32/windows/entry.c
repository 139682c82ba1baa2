/* -municode makes the start-up code call wmain; the programs and tests are written with a
   plain main, which takes no arguments here (neither program reads its command line). */
int main(void);

int wmain(void)
{
    return main();
}
