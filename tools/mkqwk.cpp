// Builds QWK packets for the demo, the tests and the benchmarks.
int main() { return 0; }
