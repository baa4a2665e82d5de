// Until archives are mounted, no name is found in one.
#include "foundation/file_object.h"

int OpenArchiveFile(FileObject*) { return 0; }
