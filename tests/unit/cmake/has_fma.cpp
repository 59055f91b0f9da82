// Exits 0 when the processor running it has fused multiply-add.
int main() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") ? 0 : 1;
}
