#include "job/writer_hold.h"

WriterHold::WriterHold(int descriptor)
    : descriptor(descriptor)
{
}

WriterHold::~WriterHold() = default;

bool WriterHold::held_elsewhere(const QString&)
{
    return false;
}

std::unique_ptr<WriterHold> WriterHold::take(const QString&)
{
    return nullptr;
}
