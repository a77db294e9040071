// A stand-in for the parts of Unity's engine assembly that the C# scripts of
// this project use, so that the tests can compile them with mcs as Unity
// would and run them under Mono. Written from what the scripts need: the
// value types carry their fields and the few operations the scripts call,
// the engine objects are plain objects, and the Java bridge types only
// compile (they throw when used: there is no Java VM under Mono).
//
// What is not Unity's: Debug also keeps every message it is given so that a
// test can read them back (TakeMessages), and Object.Destroy only marks the
// object, which then compares equal to null as a destroyed object does.
using System;
using System.Collections.Generic;

namespace UnityEngine
{
    public struct Vector3
    {
        public float x;
        public float y;
        public float z;

        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public override string ToString() { return "(" + x + ", " + y + ", " + z + ")"; }
    }

    public struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        public override string ToString() { return "(" + x + ", " + y + ", " + z + ", " + w + ")"; }
    }

    public struct Pose
    {
        public Vector3 position;
        public Quaternion rotation;

        public Pose(Vector3 position, Quaternion rotation)
        {
            this.position = position;
            this.rotation = rotation;
        }

        public static Pose identity { get { return new Pose(new Vector3(0f, 0f, 0f), Quaternion.identity); } }
    }

    public static class Debug
    {
        static readonly List<string> messages = new List<string>();

        public static void Log(object message) { Keep("Log", message); }
        public static void LogWarning(object message) { Keep("LogWarning", message); }
        public static void LogError(object message) { Keep("LogError", message); }
        public static void LogException(Exception exception)
        {
            Keep("LogException", exception.GetType().Name + ": " + exception.Message);
        }

        // Not Unity's: the messages since the last call, each as
        // "<method>: <text>".
        public static string[] TakeMessages()
        {
            lock (messages)
            {
                string[] taken = messages.ToArray();
                messages.Clear();
                return taken;
            }
        }

        static void Keep(string method, object message)
        {
            string line = method + ": " + message;
            lock (messages) messages.Add(line);
            Console.WriteLine("[UnityEngine.Debug] " + line);
        }
    }

    public class Object
    {
        bool destroyed;

        public static void Destroy(Object obj)
        {
            if (obj != null) obj.destroyed = true;
        }

        // A destroyed object equals null, as in Unity.
        public static bool operator ==(Object a, Object b)
        {
            bool aNull = (object)a == null || a.destroyed;
            bool bNull = (object)b == null || b.destroyed;
            if (aNull || bNull) return aNull && bNull;
            return ReferenceEquals(a, b);
        }

        public static bool operator !=(Object a, Object b) { return !(a == b); }
        public override bool Equals(object other) { return this == other as Object; }
        public override int GetHashCode() { return base.GetHashCode(); }
    }

    public enum TextureFormat
    {
        ARGB32 = 5,
        RGBA32 = 4,
        BGRA32 = 14,
    }

    public class Texture : Object
    {
    }

    public class Texture2D : Texture
    {
        readonly byte[] pixels;

        public Texture2D(int width, int height, TextureFormat textureFormat, bool mipChain)
        {
            this.width = width;
            this.height = height;
            format = textureFormat;
            pixels = new byte[width * height * 4];
        }

        public int width { get; private set; }
        public int height { get; private set; }
        public TextureFormat format { get; private set; }

        // Four bytes a pixel for the formats declared here.
        public void LoadRawTextureData(byte[] data)
        {
            if (data.Length < pixels.Length)
                throw new ArgumentException("LoadRawTextureData: not enough data provided");
            Buffer.BlockCopy(data, 0, pixels, 0, pixels.Length);
        }

        public void Apply(bool updateMipmaps) { }

        public byte[] GetRawTextureData() { return (byte[])pixels.Clone(); }
    }

    public class Material : Object
    {
        public Texture mainTexture { get; set; }
    }

    public class Component : Object
    {
        Transform own;

        public Transform transform
        {
            get
            {
                Transform self = this as Transform;
                if ((object)self != null) return self;
                if ((object)own == null) own = new Transform();
                return own;
            }
        }
    }

    public class Transform : Component
    {
        public Vector3 localPosition { get; set; }
        public Quaternion localRotation { get; set; }
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public class AndroidJavaObject : IDisposable
    {
        public AndroidJavaObject(string className, params object[] args)
        {
            throw NoJava();
        }

        protected AndroidJavaObject()
        {
        }

        public ReturnType Call<ReturnType>(string methodName, params object[] args) { throw NoJava(); }
        public FieldType GetStatic<FieldType>(string fieldName) { throw NoJava(); }
        public IntPtr GetRawObject() { throw NoJava(); }
        public void Dispose() { }

        protected static NotSupportedException NoJava()
        {
            return new NotSupportedException("the UnityEngine stand-in has no Java VM");
        }
    }

    public class AndroidJavaClass : AndroidJavaObject
    {
        public AndroidJavaClass(string className)
        {
            throw NoJava();
        }
    }
}

namespace AOT
{
    // Marks a static method that native code calls back, for IL2CPP; no
    // effect under Mono.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class MonoPInvokeCallbackAttribute : Attribute
    {
        public MonoPInvokeCallbackAttribute(Type type)
        {
        }
    }
}
