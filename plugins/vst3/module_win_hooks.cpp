// Module hooks of a Windows build without drawing engines of its own: the
// module needs nothing set up, so both hooks only report success.
bool InitModule() { return true; }
bool DeinitModule() { return true; }
