// A stand-in for the one type of Unity's UI assembly (package com.unity.ugui)
// that the package's sample uses, compiled on its own as that assembly is.
namespace UnityEngine.UI
{
    public class RawImage : MonoBehaviour
    {
        public Texture texture { get; set; }
        public Rect uvRect { get; set; }
    }
}
