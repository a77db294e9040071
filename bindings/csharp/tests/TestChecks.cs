// The checks the C# tests count. Each is labelled "<subject>: <what>"; a
// failed one prints its label and what differed. A test ends with the line
// "N passed, M failed" and a non-zero exit status when a check failed.
using System;
using System.Collections.Generic;
using System.Threading;

static class Checks
{
    static int passed;
    static int failed;

    /// Sees the label of every check, passed or not.
    public static Action<string> Labelled { get; set; }

    public static void Check(bool ok, string label, string detail = "")
    {
        Action<string> labelled = Labelled;
        if (labelled != null) labelled(label);
        if (ok)
        {
            Interlocked.Increment(ref passed);
            return;
        }
        Interlocked.Increment(ref failed);
        Console.WriteLine("FAILED " + label + (detail.Length > 0 ? " (" + detail + ")" : ""));
    }

    public static void Equal<T>(T expected, T actual, string label)
    {
        Check(EqualityComparer<T>.Default.Equals(expected, actual), label,
              "expected " + Show(expected) + ", got " + Show(actual));
    }

    public static string Show(object value)
    {
        if (value == null) return "null";
        if (value is string) return "\"" + value + "\"";
        if (value is float) return ((float)value).ToString("R");
        if (value is double) return ((double)value).ToString("R");
        return value.ToString();
    }

    public static void Run(string section, Action body)
    {
        try
        {
            body();
        }
        catch (Exception e)
        {
            Check(false, section + ": threw", e.ToString());
        }
    }

    public static void Collect()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
    }

    // Prints the summary line; the process's exit status.
    public static int Summary()
    {
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
