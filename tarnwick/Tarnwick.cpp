/*
 * Sets up the application, creates its main form and returns Run's result as the exit code.
 */
#include "Unit1.h"

#include "vcl/TApplication.h"

int main()
{
    vcl::Application->Initialize();
    vcl::Application->MainFormOnTaskBar = true;
    vcl::Application->CreateForm(Form1);
    return vcl::Application->Run();
}
