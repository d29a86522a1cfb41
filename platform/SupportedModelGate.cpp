#include "platform/SmbiosReader.h"
#include "platform/SupportedModel.h"

bool IsSupportedModel()
{
    // The read's result is not needed: a failed read leaves the table
    // empty, and an empty table names no supported model.
    RawSmbiosTable table;
    ReadRawSmbiosTable(table);
    return IsSupportedBaseboard(table);
}
