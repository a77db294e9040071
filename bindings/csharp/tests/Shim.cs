// The test's view of the native shim (shim.cpp), which plays the runtime for
// the C# tests: it installs the recording runtime's table as the library's,
// chooses the slots' answers, reports the calls the library made and fires
// the handlers the library registered from threads of its own.
using System;
using System.Runtime.InteropServices;
using System.Text;
using KavroXR;

static class Shim
{
    const string Lib = "KavroCSharpShim";

    [DllImport(Lib)] public static extern int kshim_slot(byte[] name);
    [DllImport(Lib)] public static extern int kshim_layout(byte[] name);
    [DllImport(Lib)] public static extern void kshim_capture_logs();
    [DllImport(Lib)] public static extern int kshim_count_log(int priority, byte[] tag, byte[] text);
    [DllImport(Lib)] public static extern void kshim_create_surface();
    [DllImport(Lib)] public static extern void kshim_install_table();
    [DllImport(Lib)] public static extern void kshim_install_table_without(int slot);
    [DllImport(Lib)] public static extern void kshim_remove_table();
    [DllImport(Lib)] public static extern void kshim_set_int(int slot, long value);
    [DllImport(Lib)] public static extern void kshim_set_float(int slot, float value);
    [DllImport(Lib)] public static extern void kshim_set_pose(int slot, float[] pose);
    [DllImport(Lib)] public static extern void kshim_set_text(int slot, byte[] key, byte[] text);
    [DllImport(Lib)] public static extern void kshim_set_buffer_marker(int slot);
    [DllImport(Lib)] public static extern void kshim_set_hand_answer(int slot);
    [DllImport(Lib)] public static extern void kshim_set_preview_dimen(ushort width, ushort height);
    [DllImport(Lib)] public static extern void kshim_set_vsync_stamps(long[] stamps, int count);
    [DllImport(Lib)] public static extern void kshim_clear_calls();
    [DllImport(Lib)] public static extern int kshim_count_calls(int slot);
    [DllImport(Lib)] public static extern long kshim_arg_int(int slot, int arg);
    [DllImport(Lib)] public static extern double kshim_arg_float(int slot, int arg);
    [DllImport(Lib)] public static extern IntPtr kshim_arg_text(int slot, int arg);
    [DllImport(Lib)] public static extern int kshim_fire_usb(int status);
    [DllImport(Lib)] public static extern int kshim_fire_bright(int brightness);
    [DllImport(Lib)] public static extern int kshim_fire_sensor(long a, long b, long c, long d);
    [DllImport(Lib)] public static extern int kshim_fire_rotation(long a, long b, long c);
    [DllImport(Lib)] public static extern int kshim_fire_camera(byte[] frame, uint size, ushort width, ushort height,
                                                              long value);
    [DllImport(Lib)] public static extern int kshim_fire_sensor_series(int count, long first, SeriesProbe probe);
    [DllImport(Lib)] public static extern int kshim_fire_camera_series(byte[] frame, uint size, ushort width,
                                                                     ushort height, int count, SeriesProbe probe);
    [DllImport(Lib)] public static extern long kshim_boot_time_ns();
    [DllImport(Lib)] public static extern void kshim_exit_now(int status);
    [DllImport(Lib)] public static extern void kshim_set_head_tracker_open(int open);

    /// Called on the runtime thread after each event of a series.
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void SeriesProbe(int index);

    public static byte[] Utf8(string text)
    {
        if (text == null) return null;
        byte[] bytes = new byte[Encoding.UTF8.GetByteCount(text) + 1];
        Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
        return bytes;
    }

    public static int Slot(string name)
    {
        int slot = kshim_slot(Utf8(name));
        if (slot < 0) throw new ArgumentException("no slot " + name);
        return slot;
    }

    public static string ArgText(int slot, int arg) { return KavroXRLoader.ReadText(kshim_arg_text(slot, arg)); }

    public static int CountLog(int priority, string tag, string text)
    {
        return kshim_count_log(priority, Utf8(tag), Utf8(text));
    }
}
