// Stand-in of the maker's program-update library. The suite calls
// actprogserv before it starts a program from an information label, with two
// words of the program's command and the program's path; here each call is
// only written to the stand-in journal.
#include "standins/StandinJournal.h"

STANDIN_EXPORT void actprogserv(const QString& palabra2, const QString& palabra3, const QString& ejecutable)
{
    standin::Journal("ProgUpdate", "actprogserv", {palabra2, palabra3, ejecutable});
}
