// Placeholder: replaced by the layer.
int main() { return 0; }
